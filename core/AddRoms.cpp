#include "core/AddRoms.h"

#include <cerrno>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/QvtIni.h"
#include "core/cQVT.h"
#include "formats/CatalogueAppender.h"
#include "formats/CatalogueReader.h"
#include "platform/DirectoryList.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "text/Text.h"

namespace core {
namespace {

constexpr std::string_view kArchiveEnding = ".zip";
constexpr const char* kUnknown = "不明";

bool isArchiveName(std::string_view name) {
    return name.size() >= kArchiveEnding.size() &&
           text::equalsAsciiFolded(name.substr(name.size() - kArchiveEnding.size()),
                                   kArchiveEnding);
}

std::string named(std::string_view path) {
    std::string text(1, '\'');
    text += path;
    text += '\'';
    return text;
}

platform::Status failure(std::string message) {
    return platform::Status::failure(std::move(message));
}

// The system's words for a result of the files layer.
std::string why(int error) {
    if (error == platform::files::kNotRegularFile) return "not a regular file";
    return platform::files::systemText(error);
}

}  // namespace

platform::Result<RomsAdded> addRomsFromFolder(const std::string& launcherDir) {
    if (const int error = platform::files::checkDirectory(launcherDir)) {
        return failure("cannot use the directory " + named(launcherDir) + ": " + why(error));
    }
    const std::string ini = platform::joinPath(launcherDir, core::ini::kFileName);
    if (const int error = platform::files::checkReadable(ini)) {
        if (error == ENOENT) {
            return failure(std::string("there is no ") + core::ini::kFileName + " in " +
                           named(launcherDir) + ": give the launcher's directory (the one with " +
                           core::ini::kFileName +
                           ") as DIR, or start the launcher there and set the ROM folder in its "
                           "settings first");
        }
        return failure("cannot read " + named(ini) + ": " + why(error));
    }
    const std::string setting = cQVT::Y_GetINIValue(core::ini::kSection, core::ini::kRomDir, ini);
    if (setting.empty()) {
        return failure("no ROM folder is set in " + named(ini) + " (" + core::ini::kRomDir +
                       " in [" + core::ini::kSection +
                       "]): set it in the launcher's settings first");
    }

    RomsAdded result;
    result.romDir = setting.starts_with(platform::kPathSeparator)
                        ? setting
                        : platform::joinPath(launcherDir, setting);
    std::vector<platform::DirectoryEntry> entries;
    if (const int error = platform::listDirectory(result.romDir, entries)) {
        return failure("cannot read the ROM folder " + named(result.romDir) + ": " + why(error));
    }

    // The ROM names the catalogue has, folded as file names are compared.
    const std::string csv = platform::joinPath(launcherDir, "QVT.CSV");
    std::unordered_set<std::string> listed;
    {
        formats::catalogue::Reader reader(csv);
        formats::catalogue::Record record;
        while (reader.next(record, 1u << formats::catalogue::kRom)) {
            listed.insert(text::folded(record[formats::catalogue::kRom]));
        }
    }

    // Each archive to add or to skip, in name order, with its record's index.
    struct Archive {
        const std::string* file;
        std::size_t record;  // kNoRecord: skipped before the append, for `reason`
        std::string reason;
    };
    constexpr std::size_t kNoRecord = static_cast<std::size_t>(-1);
    std::vector<Archive> archives;
    std::vector<formats::catalogue::Record> records;
    for (const platform::DirectoryEntry& entry : entries) {
        if (!entry.regularFile || !isArchiveName(entry.name)) continue;
        const std::string base = entry.name.substr(0, entry.name.size() - kArchiveEnding.size());
        if (base.empty()) {
            archives.push_back({&entry.name, kNoRecord, "no name before \".zip\""});
            continue;
        }
        // "..zip" and "...zip": a game the launch would refuse to start.
        if (std::string refusal = cQVT::RomNameRefusal(base); !refusal.empty()) {
            archives.push_back({&entry.name, kNoRecord, std::move(refusal)});
            continue;
        }
        if (!listed.insert(text::folded(base)).second) {
            ++result.alreadyListed;
            continue;
        }
        archives.push_back({&entry.name, records.size(), {}});
        records.push_back({base, kUnknown, base, kUnknown});
    }

    // The names are looked at again under the catalogue's lock: another run
    // may have added some since they were read above.
    formats::catalogue::Appended appended =
        formats::catalogue::appendRecords(csv, records, {.leaveOutListedRoms = true});
    if (!appended.status) return appended.status;
    for (Archive& archive : archives) {
        if (archive.record != kNoRecord) {
            if (appended.listed[archive.record]) {
                ++result.alreadyListed;
                continue;
            }
            std::string& refusal = appended.refusals[archive.record];
            if (refusal.empty()) {
                result.added.push_back(records[archive.record][formats::catalogue::kName]);
                continue;
            }
            archive.reason = std::move(refusal);
        }
        result.skipped.push_back({*archive.file, std::move(archive.reason)});
    }
    return result;
}

}  // namespace core
