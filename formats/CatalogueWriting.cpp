#include "formats/CatalogueWriting.h"

#include <string>
#include <string_view>

#include "text/Cp932.h"

namespace formats::catalogue::writing {
namespace {

constexpr const char* kFieldNames[4] = {"ゲーム名", "メーカー", "ファイル名", "ジャンル"};

// Empty when field `k`, `size` bytes as the reader parses it, reads back whole;
// else the refusal that names it.
std::string overCap(std::size_t k, std::size_t size) {
    if (size <= kFieldCap) return {};
    return std::string(kFieldNames[k]) + "が長すぎます（" + std::to_string(size) +
           " バイト。カタログの1項目は " + std::to_string(kFieldCap) +
           " バイトまでしか読み込めません）。";
}

}  // namespace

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

// Field by field, so that a refusal names the field; code page 932 has no
// state, so the fields' bytes joined are the line's.
std::string writtenForm(const Record& record, text::Encoding encoding, std::string& line) {
    line.assign(1, '"');
    std::string stored;
    for (std::size_t k = 0; k < record.size(); ++k) {
        const std::string* bytes = &record[k];
        if (encoding == text::Encoding::kCp932) {
            if (const std::string f = text::cp932::encode(record[k], stored); !f.empty()) {
                return std::string(kFieldNames[k]) + ": " + f;
            }
            bytes = &stored;
        }
        if (std::string tooLong = overCap(k, bytes->size()); !tooLong.empty()) return tooLong;
        if (k > 0) line += "\",\"";
        line += *bytes;
    }
    line += '"';
    return {};
}

bool turnsAsciiIntoUtf8(std::string_view line) {
    return !text::isAscii(line) && text::isUtf8(line);
}

std::string readsAsUtf8Refusal() {
    return "この文字列をシフトJISで保存すると、カタログ全体が UTF-8 と読み違えられるため"
           "登録できません。";
}

std::string withReason(std::string_view head, std::string_view reason) {
    return std::string(head) + "（" + std::string(reason) + "）。";
}

platform::Status replaceFailure(const platform::files::Replaced& replaced, std::string_view cannot,
                                std::string_view unconfirmed) {
    const std::string why = platform::files::errorText(replaced.error);
    if (replaced.unreadable) {
        return platform::Status::failure(withReason(cannot, "今の内容を読み込めません: " + why));
    }
    if (replaced.written) return platform::Status::failure(withReason(unconfirmed, why));
    return platform::Status::failure(withReason(cannot, why));
}

}  // namespace formats::catalogue::writing
