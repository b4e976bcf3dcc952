#include "formats/CatalogueAppender.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/Files.h"
#include "text/Cp932.h"
#include "text/Text.h"

namespace formats::catalogue {

using text::Encoding;

namespace {

constexpr const char* kFieldNames[4] = {"ゲーム名", "メーカー", "ファイル名", "ジャンル"};

std::string cannotAdd(const std::string& path, std::string_view reason) {
    return "カタログ" + platform::quoted(path) + "に登録できません（" + std::string(reason) +
           "）。";
}

// Empty when field `k`, `size` bytes as the reader parses it, reads back whole;
// else the refusal that names it.
std::string overCap(std::size_t k, std::size_t size) {
    if (size <= kFieldCap) return {};
    return std::string(kFieldNames[k]) + "が長すぎます（" + std::to_string(size) +
           " バイト。カタログの1項目は " + std::to_string(kFieldCap) +
           " バイトまでしか読み込めません）。";
}

// The checks that do not depend on the file: empty when the record can be
// written in some encoding, else the refusal that names the field.
std::string refusalOfText(const Record& record) {
    for (std::size_t k = 0; k < record.size(); ++k) {
        const std::string& field = record[k];
        // The format has no escape: such a byte would end the field or the record
        // early and shift every record after it.
        if (field.find('"') != std::string::npos) {
            return std::string(kFieldNames[k]) + "に二重引用符（\"）は使えません。";
        }
        if (field.find_first_of("\r\n") != std::string::npos) {
            return std::string(kFieldNames[k]) + "に改行は使えません。";
        }
        // Bytes that are not UTF-8 would go into a UTF-8 catalogue as they are,
        // and from then on the whole file would read as code page 932.
        if (!text::isUtf8(field)) {
            return std::string(kFieldNames[k]) + "の文字列が正しい UTF-8 ではありません。";
        }
    }
    return {};
}

// The record's line in code page 932, into `line`; empty, or the refusal that
// names the field. Field by field, so that a refusal names the field; the
// encoding has no state, so the fields' bytes joined are the line's.
std::string encodeCp932(const Record& record, std::string& line) {
    line.assign(1, '"');
    std::string stored;
    for (std::size_t k = 0; k < record.size(); ++k) {
        if (const std::string f = text::cp932::encode(record[k], stored); !f.empty()) {
            return std::string(kFieldNames[k]) + ": " + f;
        }
        if (std::string tooLong = overCap(k, stored.size()); !tooLong.empty()) return tooLong;
        if (k > 0) line += "\",\"";
        line += stored;
    }
    line += "\"\r\n";
    return {};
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

    // One file, one encoding: the records go in the encoding the file is in.
    if (reader.encoding() == Encoding::kCp932) {
        // As appends one after another would: the file stays ASCII until a
        // record that is not, and while it is, a record whose bytes read as
        // UTF-8 would turn the whole file into UTF-8 for every reader.
        bool ascii = reader.allAscii();
        std::string line;
        for (std::size_t i = 0; i < records.size(); ++i) {
            std::string& refusal = result.refusals[i];
            if (!refusal.empty() || listed(i)) continue;
            refusal = encodeCp932(records[i], line);
            if (!refusal.empty()) continue;
            const bool lineAscii = text::isAscii(line);
            if (ascii && !lineAscii && text::isUtf8(line)) {
                refusal =
                    "この文字列をシフトJISで保存すると、カタログ全体が UTF-8 と読み違えられるため"
                    "登録できません。";
                continue;
            }
            ascii = ascii && lineAscii;
            tail.bytes += line;
            taken();
        }
    } else {
        // UTF-8 in the file, or read as UTF-8 from UTF-16.
        for (std::size_t i = 0; i < records.size(); ++i) {
            std::string& refusal = result.refusals[i];
            if (!refusal.empty() || listed(i)) continue;
            const Record& record = records[i];
            for (std::size_t k = 0; k < record.size() && refusal.empty(); ++k) {
                refusal = overCap(k, record[k].size());
            }
            if (!refusal.empty()) continue;
            tail.bytes += '"';
            for (std::size_t k = 0; k < record.size(); ++k) {
                if (k > 0) tail.bytes += "\",\"";
                tail.bytes += record[k];
            }
            tail.bytes += "\"\r\n";
            taken();
        }
        if (text::isUtf16(reader.encoding())) {
            tail.bytes = text::utf8ToUtf16(tail.bytes, reader.encoding());
        }
    }
    return tail;
}

// The checks that do not depend on the file, into `result`; whether any
// record is left to write.
bool checkText(const std::vector<Record>& records, Appended& result) {
    result.refusals.resize(records.size());
    result.listed.resize(records.size());
    bool anyLeft = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        result.refusals[i] = refusalOfText(records[i]);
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
    const std::string why = platform::files::errorText(replaced.error);
    if (replaced.unreadable) {
        result.status =
            platform::Status::failure(cannotAdd(path, "今の内容を読み込めません: " + why));
    } else if (replaced.written) {
        result.status = platform::Status::failure(
            "カタログ" + platform::quoted(path) +
            "に登録しましたが、ディスクへの書き込みを確認できません（" + why + "）。");
    } else {
        result.status = platform::Status::failure(cannotAdd(path, why));
    }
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
