#include "formats/CatalogueAppender.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "formats/CatalogueWriting.h"
#include "platform/Files.h"
#include "text/Text.h"

namespace formats::catalogue {

using text::Encoding;

namespace {

std::string cannotAdd(const std::string& path, std::string_view reason) {
    return writing::withReason("カタログ" + platform::quoted(path) + "に登録できません", reason);
}

// The bytes an append writes: they go at `at`, in place of what follows it.
struct Tail {
    std::uint64_t at = 0;
    std::string bytes;
    std::size_t written = 0;  // records among them
};

// Reads the file (its size `fileSize` as the writer found it under the lock)
// to its end, and makes the bytes that complete its last record and add the
// records no earlier check refused; each refusal, and with `leaveOutListed`
// each record left out, goes into `result`.
Tail tailFor(const std::string& path, std::uint64_t fileSize, const std::vector<Record>& records,
             bool leaveOutListed, Appended& result) {
    // The record the file ends in is completed first, so that it reads as it
    // did and the new ones read as written.
    Reader reader(path);
    std::unordered_set<std::string> roms;  // folded, as file names are compared
    if (leaveOutListed) {
        Record record;
        while (reader.next(record, 1u << kRom)) roms.insert(text::folded(record[kRom]));
    } else {
        while (reader.skip()) {
        }
    }
    Tail tail;
    tail.at = reader.textEnd();
    tail.bytes = reader.completion();  // ASCII, the same in code page 932 and UTF-8
    if (reader.state().size != fileSize) {
        // Read while another program (not a launcher) was writing: a line end
        // is the safe guess; readers skip a blank line.
        tail.at = fileSize;
        tail.bytes = "\r\n";
    }
    // Whether record `i` is left out as listed; else its ROM name counts as
    // listed once it is taken.
    std::string rom;
    const auto listed = [&](std::size_t i) -> bool {
        if (!leaveOutListed) return false;
        rom = text::folded(records[i][kRom]);
        result.listed[i] = roms.count(rom) != 0;
        return result.listed[i];
    };
    const auto taken = [&] {
        if (leaveOutListed) roms.insert(std::move(rom));
        ++tail.written;
    };

    // One file, one encoding: the records go in the encoding the file is in,
    // UTF-16 as UTF-8 until the end.
    const Encoding encoding = reader.encoding();
    const Encoding form = text::isUtf16(encoding) ? Encoding::kUtf8 : encoding;
    // As appends one after another would: a code page 932 file stays ASCII
    // until a record that is not, and while it is, a record whose bytes read
    // as UTF-8 would turn the whole file into UTF-8 for every reader.
    bool ascii = encoding == Encoding::kCp932 && reader.allAscii();
    std::string line;
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::string& refusal = result.refusals[i];
        if (!refusal.empty() || listed(i)) continue;
        refusal = writing::writtenForm(records[i], form, line);
        if (!refusal.empty()) continue;
        if (ascii && writing::turnsAsciiIntoUtf8(line)) {
            refusal = writing::readsAsUtf8Refusal();
            continue;
        }
        ascii = ascii && text::isAscii(line);
        tail.bytes += line;
        tail.bytes += "\r\n";
        taken();
    }
    if (text::isUtf16(encoding)) tail.bytes = text::utf8ToUtf16(tail.bytes, encoding);
    return tail;
}

// The checks that do not depend on the file, into `result`; whether any
// record is left to write.
bool checkText(const std::vector<Record>& records, Appended& result) {
    result.refusals.resize(records.size());
    result.listed.resize(records.size());
    bool anyLeft = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        result.refusals[i] = writing::refusalOfText(records[i]);
        anyLeft = anyLeft || result.refusals[i].empty();
    }
    return anyLeft;
}

}  // namespace

Appended appendRecords(const std::string& path, const std::vector<Record>& records,
                       const BatchOptions& options) {
    Appended result;
    if (!checkText(records, result)) return result;

    // Called under the lock, with the file's bytes as they are.
    const auto change = [&](const platform::files::FileState&,
                            std::string old) -> std::optional<std::string> {
        const Tail tail = tailFor(path, old.size(), records, options.leaveOutListedRoms, result);
        // Every record refused or listed: not even the completion is written.
        if (tail.written == 0) return std::nullopt;
        old.resize(static_cast<std::size_t>(tail.at));  // a final Ctrl-Z gives way
        old += tail.bytes;
        return old;
    };
    // A link stays a link; a read-only file stays read-only even for root; a
    // file that cannot be read is not replaced.
    const platform::files::Replaced replaced =
        platform::files::replaceFile(path, change, {.appendLock = true, .guardInPlace = true});
    if (replaced.error == 0) return result;
    result.status =
        writing::replaceFailure(replaced, "カタログ" + platform::quoted(path) + "に登録できません",
                                "カタログ" + platform::quoted(path) +
                                    "に登録しましたが、ディスクへの書き込みを確認できません");
    return result;
}

platform::Status appendRecord(const std::string& path, const Record& record) {
    const std::vector<Record> records = {record};
    Appended result;
    if (!checkText(records, result)) return platform::Status::failure(result.refusals.front());

    // Held from reading the end of the file to the write, so no other launcher
    // appends in between, and a failed write's undoing cuts only this record.
    platform::files::AppendFile file(path);
    if (file.error() != 0) {
        return platform::Status::failure(cannotAdd(path, platform::files::errorText(file.error())));
    }
    const Tail tail = tailFor(path, file.size(), records, false, result);
    if (tail.written == 0) return platform::Status::failure(result.refusals.front());
    if (const int error = file.writeAt(tail.at, tail.bytes)) {
        return platform::Status::failure(cannotAdd(path, platform::files::errorText(error)));
    }
    return {};
}

}  // namespace formats::catalogue
