#include "formats/ProfileFile.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "text/Cp932.h"
#include "text/Text.h"

namespace formats {

using platform::Status;
namespace files = platform::files;
namespace {

using text::Encoding;
using text::isBlank;

constexpr std::string_view kCrLf = "\r\n";
constexpr size_t kNpos = std::string_view::npos;

// ---------------------------------------------------------------------------
// Text
//
// Code page 932 puts ASCII letters, "[", "\", "]" and friends into the second
// byte of double-byte characters, so the parser looks at raw bytes only for
// bytes that are never trail bytes (blank, tab, CR, LF, "=", ";", quotes) and
// steps over double-byte characters when it has to find "]". Names are compared
// after decoding.

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The first "]" that is a character of its own; in code page 932 the 0x5D in
// ゾ (0x83 0x5D) is not. UTF-8 never puts an ASCII byte inside a character.
size_t findCloseBracket(std::string_view s, size_t from, Encoding encoding) {
    if (encoding != Encoding::kCp932) return s.find(']', from);
    for (size_t i = from; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (text::isCp932Lead(b)) {
            if (i + 1 < s.size() && text::isCp932Trail(static_cast<unsigned char>(s[i + 1]))) ++i;
        } else if (b == ']') {
            return i;
        }
    }
    return kNpos;
}

// Text from the caller in the file's encoding. ASCII is the same in all of
// them; skipping the codec for it keeps a read of a small file close to the
// cost of the read itself.
Status encodeText(std::string_view utf8, Encoding encoding, std::string& out) {
    if (text::isAscii(utf8)) {
        out.assign(utf8);
        return {};
    }
    if (encoding == Encoding::kCp932) {
        std::string refusal = text::cp932::encode(utf8, out);
        return refusal.empty() ? Status() : Status::failure(std::move(refusal));
    }
    if (!text::isUtf8(utf8)) {
        return Status::failure("文字列が正しい UTF-8 ではありません。");
    }
    out.assign(utf8);
    return {};
}

// Bytes of the file as UTF-8 for the caller.
std::string decodeText(std::string_view bytes, Encoding encoding) {
    if (encoding == Encoding::kCp932) return text::cp932::decode(bytes);
    std::string out;
    text::appendSanitized(bytes, out);
    return out;
}

// A section or key name as asked for, in the form it has on disk and in the
// folded form file names are compared with.
class Name {
public:
    // A failure when the file's encoding cannot hold the name.
    static platform::Result<Name> make(std::string_view utf8, Encoding encoding) {
        Name n;
        n.m_encoding = encoding;
        if (Status s = encodeText(trimBlanks(utf8), encoding, n.m_bytes); !s.ok()) return s;
        // Decoding what was encoded gives the form a file would show (U+301C
        // typed is U+FF5E on disk), so both sides are compared alike.
        n.m_folded = decodeText(n.m_bytes, encoding);
        text::foldCase(n.m_folded);
        return n;
    }

    const std::string& bytes() const { return m_bytes; }

    bool matches(std::string_view fileBytes) const {
        // Plain ASCII names, nearly all of them, decode to themselves.
        if (text::isAscii(fileBytes)) {
            if (fileBytes.size() != m_folded.size()) return false;
            for (size_t i = 0; i < fileBytes.size(); ++i) {
                if (text::foldAscii(fileBytes[i]) != m_folded[i]) return false;
            }
            return true;
        }
        m_scratch = decodeText(fileBytes, m_encoding);
        text::foldCase(m_scratch);
        return m_scratch == m_folded;
    }

private:
    Encoding m_encoding = Encoding::kCp932;
    std::string m_bytes;
    std::string m_folded;
    mutable std::string m_scratch;
};

// ---------------------------------------------------------------------------
// Lines

struct Line {
    std::string_view content;  // without its end
    size_t begin = 0;          // offsets into the whole text
    size_t end = 0;            // past its CR LF, LF or CR
    bool terminated = false;
};

class LineReader {
public:
    LineReader(std::string_view text, size_t from) : m_text(text), m_pos(from) {}

    bool next(Line& line) {
        if (m_pos >= m_text.size()) return false;
        const size_t begin = m_pos;
        size_t i = begin;
        while (i < m_text.size() && m_text[i] != '\n' && m_text[i] != '\r') ++i;
        line.begin = begin;
        line.content = m_text.substr(begin, i - begin);
        line.terminated = i < m_text.size();
        if (line.terminated) {
            if (m_text[i] == '\r' && i + 1 < m_text.size() && m_text[i + 1] == '\n') ++i;
            ++i;
        }
        line.end = i;
        m_pos = i;
        return true;
    }

private:
    std::string_view m_text;
    size_t m_pos;
};

enum class LineKind { kBlank, kOther, kSection, kKey };

struct Entry {
    LineKind kind = LineKind::kOther;
    std::string_view name;   // raw bytes, blanks around removed
    std::string_view value;  // raw bytes, blanks and one pair of quotes removed
};

Entry classify(std::string_view content, Encoding encoding) {
    size_t i = 0;
    while (i < content.size() && isBlank(content[i])) ++i;
    if (i == content.size()) return {LineKind::kBlank, {}, {}};
    if (content[i] == ';') return {};
    if (content[i] == '[') {
        // A "[" line without its "]" is neither a header nor a key.
        const size_t close = findCloseBracket(content, i + 1, encoding);
        if (close == kNpos) return {};
        return {LineKind::kSection, trimBlanks(content.substr(i + 1, close - i - 1)), {}};
    }
    const size_t eq = content.find('=', i);
    if (eq == kNpos) return {};
    std::string_view value = trimBlanks(content.substr(eq + 1));
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\'')) {
        value = value.substr(1, value.size() - 2);
    }
    return {LineKind::kKey, trimBlanks(content.substr(i, eq - i)), value};
}

size_t bodyStart(std::string_view text) {
    return text.starts_with(text::kUtf8Bom) ? text::kUtf8Bom.size() : 0;
}

// Where a key is, or where it would go.
struct Location {
    bool sectionFound = false;
    bool keyFound = false;
    Line keyLine;
    std::string_view keyName;  // as spelled in the file
    std::string_view value;
    // The end of the section's last non-blank line (its header when it has none).
    size_t insertAt = 0;
    bool insertNeedsLineEnd = false;
};

// Only the first section with the name counts, and in it the first key.
Location locate(std::string_view text, Encoding encoding, const Name& section, const Name& key) {
    Location at;
    LineReader lines(text, bodyStart(text));
    Line line;
    while (lines.next(line)) {
        const Entry e = classify(line.content, encoding);
        if (e.kind == LineKind::kSection) {
            if (at.sectionFound) break;
            if (!section.matches(e.name)) continue;
            at.sectionFound = true;
        } else if (!at.sectionFound || e.kind == LineKind::kBlank) {
            continue;
        } else if (e.kind == LineKind::kKey && key.matches(e.name)) {
            at.keyFound = true;
            at.keyLine = line;
            at.keyName = e.name;
            at.value = e.value;
            return at;
        }
        at.insertAt = line.end;
        at.insertNeedsLineEnd = !line.terminated;
    }
    return at;
}

bool endsWithoutLineEnd(std::string_view text) {
    return text.size() > bodyStart(text) && text.back() != '\n' && text.back() != '\r';
}

std::string compose(std::string_view text, const Location& at, const Name& section, const Name& key,
                    std::string_view value) {
    std::string out;
    out.reserve(text.size() + section.bytes().size() + key.bytes().size() + value.size() + 8);
    if (at.keyFound) {
        out.append(text.substr(0, at.keyLine.begin));
        out.append(at.keyName).append("=").append(value).append(kCrLf);
        out.append(text.substr(at.keyLine.end));
    } else if (at.sectionFound) {
        out.append(text.substr(0, at.insertAt));
        if (at.insertNeedsLineEnd) out.append(kCrLf);
        out.append(key.bytes()).append("=").append(value).append(kCrLf);
        out.append(text.substr(at.insertAt));
    } else {
        out.append(text);
        if (endsWithoutLineEnd(text)) out.append(kCrLf);
        out.append("[").append(section.bytes()).append("]").append(kCrLf);
        out.append(key.bytes()).append("=").append(value).append(kCrLf);
    }
    return out;
}

// Reading trims blanks around a value and drops one pair of quotes around it;
// quoting such a value keeps it exact, and Windows reads it back the same.
std::string storedValue(std::string_view value) {
    const bool blankEdge = !value.empty() && (isBlank(value.front()) || isBlank(value.back()));
    const bool quoted = value.size() >= 2 && value.front() == value.back() &&
                        (value.front() == '"' || value.front() == '\'');
    if (!blankEdge && !quoted) return std::string(value);
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    out += value;
    out += '"';
    return out;
}

// ---------------------------------------------------------------------------
// Files

// Every refused write says this, then why: `reason` is a sentence of its own.
Status cannotWrite(const std::string& path, std::string_view reason) {
    return Status::failure("設定ファイル" + platform::quoted(path) + "に書き込めません。" +
                           std::string(reason));
}

Status writeFailure(const std::string& path, int err) {
    return cannotWrite(path, files::errorText(err) + "。");
}

// The text may not break the line structure of the file.
std::optional<std::string> invalidText(std::string_view section, std::string_view key,
                                       std::string_view value) {
    const auto has = [](std::string_view s, std::string_view bytes) {
        return s.find_first_of(bytes) != kNpos;
    };
    if (section.empty()) return "セクション名が空です。";
    if (key.empty()) return "キー名が空です。";
    if (has(section, "\r\n") || has(key, "\r\n") || has(value, "\r\n")) {
        return "セクション名、キー名、値に改行は使えません。";
    }
    // Reading stops at a NUL: the text would come back cut.
    const std::string_view nul("\0", 1);
    if (has(section, nul) || has(key, nul) || has(value, nul)) {
        return "セクション名、キー名、値にヌル文字は使えません。";
    }
    if (section.find(']') != kNpos) return "セクション名に「]」は使えません。";
    if (key.find('=') != kNpos) return "キー名に「=」は使えません。";
    // Such a line would read back as a comment or a section header.
    if (key.front() == ';' || key.front() == '[')
        return "キー名を「;」や「[」で始めることはできません。";
    return std::nullopt;
}

// A file's text in the form the parser reads: code page 932 and UTF-8 as they
// are, UTF-16 as UTF-8 (without its byte-order mark), to go back the same way.
struct Contents {
    Encoding encoding = Encoding::kCp932;
    std::string text;
    std::string oddByte;  // a UTF-16 file's odd last byte, kept as it was
};

Contents contentsOf(std::string bytes) {
    Contents c;
    c.encoding = text::detect(bytes);
    if (text::isUtf16(c.encoding)) {
        c.text =
            text::utf16ToUtf8(std::string_view(bytes).substr(text::utf16Bom(c.encoding).size()),
                              c.encoding, &c.oddByte);
    } else {
        c.text = std::move(bytes);
    }
    return c;
}

std::string bytesOf(const Contents& c, std::string text) {
    if (!text::isUtf16(c.encoding)) return text;
    std::string out(text::utf16Bom(c.encoding));
    out += text::utf8ToUtf16(text, c.encoding);
    out += c.oddByte;
    return out;
}

// The file's bytes `old` with each entry written in turn on the text in
// memory, as one write after another would leave it, into `out`; a refusal
// names the entry in `refused` when it is the entry's text.
Status withEntries(std::string old, std::string_view section,
                   const std::vector<ProfileEntry>& entries, std::size_t* refused,
                   std::string& out) {
    // Names and value go in the file's own encoding: one file, one encoding.
    const Contents contents = contentsOf(std::move(old));
    const platform::Result<Name> sectionName = Name::make(section, contents.encoding);
    if (!sectionName.ok()) return sectionName.status();
    std::string text = contents.text;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const platform::Result<Name> keyName = Name::make(entries[k].key, contents.encoding);
        std::string encodedValue;
        Status s = keyName.status();
        if (s.ok()) s = encodeText(storedValue(entries[k].value), contents.encoding, encodedValue);
        if (!s.ok()) {
            if (refused) *refused = k;
            return s;
        }
        const Location at = locate(text, contents.encoding, *sectionName, *keyName);
        text = compose(text, at, *sectionName, *keyName, encodedValue);
    }
    out = bytesOf(contents, std::move(text));
    // Code page 932 bytes can happen to be valid UTF-8 (ﾃｩ is the UTF-8 of
    // "é"); in a file with no other non-ASCII text they would make the whole
    // file read as UTF-8, this key and every other one changed.
    if (contents.encoding == Encoding::kCp932 && text::detect(out) != Encoding::kCp932) {
        return Status::failure(
            "この文字列をシフトJISで保存すると、ファイル全体が UTF-8 と読み違えられます。");
    }
    return {};
}

}  // namespace

std::string readProfileString(std::string_view section, std::string_view key,
                              const std::string& path) {
    return std::move(readProfileStrings(section, {key}, path).front());
}

std::vector<std::string> readProfileStrings(std::string_view section,
                                            const std::vector<std::string_view>& keys,
                                            const std::string& path) {
    std::vector<std::string> values(keys.size());
    std::string bytes;
    if (path.find('\0') != std::string::npos || files::readWhole(path, bytes) != 0) return values;
    const Contents contents = contentsOf(std::move(bytes));
    const platform::Result<Name> sectionName = Name::make(section, contents.encoding);
    // A name the file's encoding cannot hold is in no file.
    if (!sectionName.ok() || sectionName->bytes().empty()) return values;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const platform::Result<Name> keyName = Name::make(keys[k], contents.encoding);
        if (!keyName.ok() || keyName->bytes().empty()) continue;
        const Location at = locate(contents.text, contents.encoding, *sectionName, *keyName);
        if (at.keyFound) values[k] = decodeText(at.value, contents.encoding);
    }
    return values;
}

Status writeProfileString(std::string_view section, std::string_view key, std::string_view value,
                          const std::string& path) {
    return writeProfileStrings(section, {{std::string(key), std::string(value)}}, path);
}

Status writeProfileStrings(std::string_view section, const std::vector<ProfileEntry>& entries,
                           const std::string& path, std::size_t* refused) {
    section = trimBlanks(section);
    // The section first, so that `refused` names only an entry's own text.
    if (const auto why = invalidText(section, "key", "")) return cannotWrite(path, *why);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (const auto why = invalidText(section, trimBlanks(entries[k].key), entries[k].value)) {
            if (refused) *refused = k;
            return cannotWrite(path, *why);
        }
    }
    if (path.empty() || path.find('\0') != std::string::npos) return writeFailure(path, ENOENT);

    Status refusal;
    const auto change = [&](const files::FileState&,
                            std::string old) -> std::optional<std::string> {
        std::string updated;
        const Status s = withEntries(std::move(old), section, entries, refused, updated);
        if (s.ok()) return updated;
        refusal = cannotWrite(path, s.error());
        return std::nullopt;
    };
    // Links are followed, so the link stays a link; a read-only file stays
    // read-only even for root; a file that cannot be read is not replaced.
    const files::Replaced replaced = files::replaceFile(path, change);
    if (!refusal.ok()) return refusal;
    if (replaced.unreadable) {
        return cannotWrite(path,
                           "今の内容を読み込めません: " + files::errorText(replaced.error) + "。");
    }
    if (replaced.written && replaced.error != 0) {
        return Status::failure("設定ファイル" + platform::quoted(path) +
                               "を書き換えましたが、ディスクへの書き込みを確認できません（" +
                               files::errorText(replaced.error) + "）。");
    }
    return replaced.error == 0 ? Status() : writeFailure(path, replaced.error);
}

}  // namespace formats
