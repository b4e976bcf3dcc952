/*
 * Turns the archives of a ROM folder into catalogue records and words the result for two
 * audiences. addRoms checks the launcher's directory and settings, lists the folder, gathers the
 * ROM names the catalogue has, and queues one record for each new archive. It then either reports
 * the queued names or appends them as one batch and sorts the archives into added, listed and
 * skipped. Failures travel back as data inside the outcome, and commandLineText and windowReport
 * turn that same data into English or Japanese text.
 */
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

// The length test must come first: for a shorter name the unsigned subtraction would wrap and
// substr would throw. A name of exactly ".zip" passes, so the caller has to deal with an empty
// base.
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

// The system's words for a result of the files layer.
std::string why(int error) {
    if (error == platform::files::kNotRegularFile) return "not a regular file";
    return platform::files::systemText(error);
}

}  // namespace

RomsOutcome addRoms(const std::string& launcherDir, bool onlyCount) {
    RomsOutcome outcome;
    // Records the failure in the shared outcome and returns a copy of it, so each early check can
    // leave in one statement. An error of 0 means there is no system result to explain.
    const auto failed = [&](RomsFailure::What what, std::string path, int error) {
        outcome.failure = RomsFailure{what, std::move(path), error, {}};
        return outcome;
    };
    using What = RomsFailure::What;
    if (const int error = platform::files::checkDirectory(launcherDir)) {
        return failed(What::kLauncherDir, launcherDir, error);
    }
    const std::string ini = platform::joinPath(launcherDir, core::ini::kFileName);
    // The directory has already passed its check, so ENOENT here is taken as a missing settings
    // file, which earns advice rather than a system error.
    if (const int error = platform::files::checkReadable(ini)) {
        return failed(error == ENOENT ? What::kNoSettings : What::kSettingsUnreadable, ini, error);
    }
    const std::string setting = cQVT::Y_GetINIValue(core::ini::kSection, core::ini::kRomDir, ini);
    if (setting.empty()) return failed(What::kNoRomDir, ini, 0);

    RomsAdded& result = outcome.roms;
    result.romDir = setting.starts_with(platform::kPathSeparator)
                        ? setting
                        : platform::joinPath(launcherDir, setting);
    // Archive::file points into these entries, so the vector must stay unchanged until the last
    // loop is done.
    std::vector<platform::DirectoryEntry> entries;
    if (const int error = platform::listDirectory(result.romDir, entries)) {
        return failed(What::kRomDirUnreadable, result.romDir, error);
    }

    // The ROM names the catalogue has, folded as file names are compared.
    const std::string csv = platform::joinPath(launcherDir, "QVT.CSV");
    std::unordered_set<std::string> listed;
    {
        // The inner block destroys the reader before the append below works on the same file.
        formats::catalogue::Reader reader(csv);
        formats::catalogue::Record record;
        // The mask has one bit per field; only the ROM field is requested because only it is
        // compared.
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
    // The largest std::size_t, which can't be an index into `records`.
    constexpr std::size_t kNoRecord = static_cast<std::size_t>(-1);
    std::vector<Archive> archives;
    std::vector<formats::catalogue::Record> records;
    for (const platform::DirectoryEntry& entry : entries) {
        if (!entry.regularFile || !isArchiveName(entry.name)) continue;
        // Cutting by length suits any letter case: "Game.ZIP" gives "Game". The base keeps its own
        // case for the record; only the comparison uses the folded form.
        const std::string base = entry.name.substr(0, entry.name.size() - kArchiveEnding.size());
        // The reason stays empty on purpose: windowReport recognises this case by it and supplies
        // the words.
        if (base.empty()) {
            archives.push_back({&entry.name, kNoRecord, {}});
            continue;
        }
        // "..zip" and "...zip": a game the launch would refuse to start.
        if (std::string refusal = cQVT::RomNameRefusal(base); !refusal.empty()) {
            archives.push_back({&entry.name, kNoRecord, std::move(refusal)});
            continue;
        }
        // One insert both tests and claims the name, so the set also catches duplicates within the
        // folder. With neither listed, "Foo.zip" claims the name and a later "foo.zip" counts as
        // already listed. Refused names never get this far and claim nothing.
        if (!listed.insert(text::folded(base)).second) {
            ++result.alreadyListed;
            continue;
        }
        // The size is read before the push below, so it is the index the new record is about to
        // get.
        archives.push_back({&entry.name, records.size(), {}});
        records.push_back({base, kUnknown, base, kUnknown});
    }

    // In this mode `skipped` stays empty, even when the loop above refused some archives;
    // `alreadyListed` is filled.
    if (onlyCount) {
        for (const formats::catalogue::Record& record : records) {
            result.added.push_back(record[formats::catalogue::kName]);
        }
        return outcome;
    }
    // The names are looked at again under the catalogue's lock: another run
    // may have added some since they were read above.
    formats::catalogue::Appended appended =
        formats::catalogue::appendRecords(csv, records, {.leaveOutListedRoms = true});
    if (!appended.status) {
        // Built directly because `failed` leaves `written` empty, and here the catalogue's own
        // message is what must be passed on.
        outcome.failure = RomsFailure{What::kWrite, csv, 0, appended.status.error()};
        return outcome;
    }
    // Walks the archives, not the records, so that skips from before and after the append stay in
    // name order. `listed` and `refusals` are indexed like `records`. For "..zip", "a.zip" and
    // "b.zip", a is record 0 and b is record 1; if listed[0] is set and refusals[1] is empty, b is
    // added, a counts as listed and "..zip" is skipped.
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
        // The name is copied, since `entries` ends with this function.
        result.skipped.push_back({*archive.file, std::move(archive.reason)});
    }
    return outcome;
}

std::string commandLineText(const RomsFailure& failure) {
    using What = RomsFailure::What;
    switch (failure.what) {
        case What::kLauncherDir:
            return "cannot use the directory " + named(failure.path) + ": " + why(failure.error);
        case What::kNoSettings:
            // The failure's path is the settings file, so its directory is taken back out for the
            // message.
            return std::string("there is no ") + core::ini::kFileName + " in " +
                   named(platform::dirName(failure.path)) +
                   ": give the launcher's directory (the one with " + core::ini::kFileName +
                   ") as DIR, or start the launcher there and set the ROM folder in its "
                   "settings first";
        case What::kSettingsUnreadable:
            return "cannot read " + named(failure.path) + ": " + why(failure.error);
        case What::kNoRomDir:
            return "no ROM folder is set in " + named(failure.path) + " (" + core::ini::kRomDir +
                   " in [" + core::ini::kSection + "]): set it in the launcher's settings first";
        case What::kRomDirUnreadable:
            return "cannot read the ROM folder " + named(failure.path) + ": " + why(failure.error);
        // The catalogue's message is already complete and is returned unchanged after the switch.
        case What::kWrite:
            break;
    }
    return failure.written;
}

platform::Result<RomsAdded> addRomsFromFolder(const std::string& launcherDir) {
    RomsOutcome outcome = addRoms(launcherDir);
    if (outcome.failure) return platform::Status::failure(commandLineText(*outcome.failure));
    // The explicit move is needed because a member of a local is not moved implicitly on return.
    return std::move(outcome.roms);
}

std::string windowReport(const RomsOutcome& outcome) {
    using What = RomsFailure::What;
    if (outcome.failure) {
        const RomsFailure& f = *outcome.failure;
        const std::string reason = platform::files::errorText(f.error);
        switch (f.what) {
            case What::kLauncherDir:
                return "フォルダ" + platform::quoted(f.path) + "を使えません（" + reason + "）。";
            // Both cases get the same advice, since setting the folder in the options is the
            // remedy for either.
            case What::kNoSettings:
            case What::kNoRomDir:
                return "ロムディレクトリが設定されていません。ｵﾌﾟｼｮﾝ設定で設定してください。";
            case What::kSettingsUnreadable:
                return "設定ファイル" + platform::quoted(f.path) + "を読み込めません（" + reason +
                       "）。";
            case What::kRomDirUnreadable:
                return "ロムディレクトリ" + platform::quoted(f.path) + "を読み込めません（" +
                       reason + "）。";
            case What::kWrite:
                return f.written;
        }
    }
    const RomsAdded& roms = outcome.roms;
    // The added count is shown even when it is 0, while the lines for listed and skipped archives
    // appear only when there are some.
    std::string text = std::to_string(roms.added.size()) + " 個のゲームを追加しました。";
    if (roms.alreadyListed > 0) {
        text += "\n" + std::to_string(roms.alreadyListed) + " 個はリストにあります。";
    }
    if (!roms.skipped.empty()) {
        text += "\n" + std::to_string(roms.skipped.size()) + " 個は追加できませんでした:";
        constexpr std::size_t kShown = 5;  // a box of a few lines, not of a whole folder
        for (std::size_t i = 0; i < roms.skipped.size() && i < kShown; ++i) {
            const SkippedArchive& s = roms.skipped[i];
            text += '\n';
            text::appendSanitized(s.file, text);  // a name need not be UTF-8
            text += ": ";
            text += s.reason.empty() ? std::string("「.zip」の前に名前がありません。") : s.reason;
        }
        // With 7 skipped archives, five are named above and this line reports the other 2.
        if (roms.skipped.size() > kShown) {
            text += "\nほか " + std::to_string(roms.skipped.size() - kShown) + " 個";
        }
    }
    return text;
}

}  // namespace core
