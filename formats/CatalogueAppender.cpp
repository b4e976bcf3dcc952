#include "formats/CatalogueAppender.h"

#include <string>
#include <string_view>
#include <utility>

#include "platform/Files.h"
#include "text/Cp932.h"
#include "text/Text.h"

namespace catalogue {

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

}  // namespace

platform::Status appendRecord(const std::string& path, const Record& record) {
    std::string line;
    for (std::size_t k = 0; k < record.size(); ++k) {
        const std::string& field = record[k];
        // The format has no escape: such a byte would end the field or the record
        // early and shift every record after it.
        if (field.find('"') != std::string::npos) {
            return platform::Status::failure(std::string(kFieldNames[k]) +
                                             "に二重引用符（\"）は使えません。");
        }
        if (field.find_first_of("\r\n") != std::string::npos) {
            return platform::Status::failure(std::string(kFieldNames[k]) + "に改行は使えません。");
        }
        // Bytes that are not UTF-8 would go into a UTF-8 catalogue as they are,
        // and from then on the whole file would read as code page 932.
        if (!text::isUtf8(field)) {
            return platform::Status::failure(std::string(kFieldNames[k]) +
                                             "の文字列が正しい UTF-8 ではありません。");
        }
        line += k == 0 ? "\"" : ",\"";
        line += field;
        line += '"';
    }
    line += "\r\n";

    // Held from reading the end of the file to the write, so no other launcher
    // appends in between, and a failed write's undoing cuts only this record.
    platform::files::AppendFile file(path);
    if (file.error() != 0) {
        return platform::Status::failure(cannotAdd(path, platform::files::errorText(file.error())));
    }
    // The record the file ends in is completed first, so that it reads as it
    // did and the new one reads as written.
    Reader reader(path);
    while (reader.skip()) {
    }
    std::uint64_t at = reader.textEnd();
    std::string text = reader.completion();
    if (reader.state().size != file.size()) {
        // Read while another program (not a launcher) was writing: a line end
        // is the safe guess; readers skip a blank line.
        at = file.size();
        text = "\r\n";
    }
    text += line;

    // One file, one encoding: the record goes in the encoding the file is in.
    std::string bytes;
    switch (reader.encoding()) {
        case Encoding::kCp932:
            // Field by field, so that a refusal names the field.
            for (std::size_t k = 0; k < record.size(); ++k) {
                std::string stored;
                if (const std::string f = text::cp932::encode(record[k], stored); !f.empty()) {
                    return platform::Status::failure(std::string(kFieldNames[k]) + ": " + f);
                }
                if (std::string tooLong = overCap(k, stored.size()); !tooLong.empty()) {
                    return platform::Status::failure(std::move(tooLong));
                }
            }
            if (std::string refusal = text::cp932::encode(text, bytes); !refusal.empty()) {
                return platform::Status::failure(std::move(refusal));
            }
            if (reader.allAscii() && text::detect(bytes) == Encoding::kUtf8) {
                return platform::Status::failure(
                    "この文字列をシフトJISで保存すると、カタログ全体が UTF-8 と読み違えられるため"
                    "登録できません。");
            }
            break;
        case Encoding::kUtf8:
        case Encoding::kUtf16Le:
        case Encoding::kUtf16Be:
            // Read as UTF-8 in all three.
            for (std::size_t k = 0; k < record.size(); ++k) {
                if (std::string tooLong = overCap(k, record[k].size()); !tooLong.empty()) {
                    return platform::Status::failure(std::move(tooLong));
                }
            }
            bytes = reader.encoding() == Encoding::kUtf8
                        ? text
                        : text::utf8ToUtf16(text, reader.encoding());
            break;
    }
    if (const int error = file.writeAt(at, bytes)) {
        return platform::Status::failure(cannotAdd(path, platform::files::errorText(error)));
    }
    return {};
}

}  // namespace catalogue
