#include "formats/CatalogueParser.h"

#include <algorithm>
#include <cstring>

#include "formats/CatalogueWrittenForm.h"
#include "text/Cp932.h"

namespace formats::catalogue {

void decodeField(std::string_view bytes, text::Encoding encoding, std::string& out) {
    if (encoding == text::Encoding::kCp932) {
        text::cp932::decodeAppend(bytes, out);
    } else {
        text::appendSanitized(bytes, out);
    }
}

namespace {

// How a field ended. After a comma a line end is an empty field; after a line
// end, further line ends are blank lines.
enum class End { kComma, kLine, kFile };

bool endsUnquoted(char c) { return c == ',' || c == '\r' || c == '\n'; }

std::string_view trimEnd(std::string_view s) {
    while (!s.empty() && text::isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Collects the raw bytes of one field, at most kFieldCap of them, and decodes
// them once the field is whole. A field inside the block is decoded in place;
// only one that a refill cuts is copied, because a refill may fall between the
// bytes of a character.
class FieldSink {
public:
    // `raw`: the field's bytes as the file has them, cut and trimmed as
    // decoding would take them, but not decoded.
    FieldSink(std::string* out, std::string& spill, text::Encoding encoding, bool raw)
        : m_out(out), m_spill(spill), m_encoding(encoding), m_raw(raw) {}

    // Bytes of the field that are followed by a refill.
    void part(std::string_view bytes) {
        if (!m_out) return;
        if (!m_spilled) m_spill.clear();
        m_spilled = true;
        if (m_spill.size() <= kFieldCap) {
            m_spill.append(bytes.substr(0, kFieldCap + 1 - m_spill.size()));
        }
    }
    // The field's final bytes.
    void last(std::string_view bytes, bool trim) {
        if (!m_out) return;
        if (m_spilled) {
            if (m_spill.size() <= kFieldCap) {
                m_spill.append(bytes.substr(0, kFieldCap + 1 - m_spill.size()));
            }
            bytes = m_spill;
        }
        // Past the cap, the rest is passed over, the cut falling between characters.
        bytes = bytes.substr(0, text::cutAtCharacter(bytes, kFieldCap, m_encoding));
        if (trim) bytes = trimEnd(bytes);
        if (m_raw) {
            m_out->append(bytes);
        } else {
            decodeField(bytes, m_encoding, *m_out);
        }
    }

private:
    std::string* m_out;
    std::string& m_spill;
    text::Encoding m_encoding;
    bool m_raw;
    bool m_spilled = false;
};

// Drops what follows a closing quote, up to and including the terminator.
End dropToEnd(Input& in) {
    for (;;) {
        while (in.pos < in.end) {
            const char c = *in.pos++;
            if (c == ',') return End::kComma;
            if (isLineEnd(c)) return End::kLine;
        }
        if (!in.refill()) return End::kFile;
    }
}

// `in.pos` is just past the opening quote. `openAtEnd`: the text ended
// inside the quote.
End quoted(Input& in, FieldSink& sink, bool& openAtEnd) {
    for (;;) {
        if (const char* q = written::findQuote(in.pos, in.end)) {
            sink.last({in.pos, static_cast<std::size_t>(q - in.pos)}, false);
            in.pos = q + 1;
            return dropToEnd(in);
        }
        sink.part({in.pos, static_cast<std::size_t>(in.end - in.pos)});
        if (!in.refill()) {
            sink.last({}, false);
            openAtEnd = true;
            return End::kFile;
        }
    }
}

End unquoted(Input& in, FieldSink& sink) {
    for (;;) {
        const char* p = in.pos;
        while (p < in.end && !endsUnquoted(*p)) ++p;
        if (p < in.end) {
            sink.last({in.pos, static_cast<std::size_t>(p - in.pos)}, true);
            in.pos = p + 1;
            return *p == ',' ? End::kComma : End::kLine;
        }
        sink.part({in.pos, static_cast<std::size_t>(in.end - in.pos)});
        if (!in.refill()) {
            sink.last({}, true);
            return End::kFile;
        }
    }
}

}  // namespace

void GeneralParser::read(Input& in, Record* record, unsigned wanted, bool stored) {
    bool afterComma = false;
    for (unsigned k = 0; k < 4; ++k) {
        // The end of the file inside a record leaves the rest empty.
        if (k > 0 && !in.skipBlanks(!afterComma)) {
            m_dangling = afterComma ? Dangling::kAfterComma : Dangling::kAfterLineEnd;
            m_danglingField = k;
            return;
        }
        std::string* out = record && (wanted >> k & 1u) ? &(*record)[k] : nullptr;
        FieldSink sink(out, m_spill, m_encoding, stored);
        bool openAtEnd = false;
        End e;
        if (isLineEnd(*in.pos)) {
            ++in.pos;
            e = End::kLine;
        } else if (*in.pos == '"') {
            ++in.pos;
            e = quoted(in, sink, openAtEnd);
        } else {
            e = unquoted(in, sink);
        }
        if (e == End::kFile) {
            m_dangling = openAtEnd ? Dangling::kOpenQuote : Dangling::kInField;
            m_danglingField = k;
            return;
        }
        afterComma = e == End::kComma;
    }
}

std::string GeneralParser::completion(char lastChar) const {
    const unsigned k = m_danglingField;
    const std::string commas(3 - std::min(k, 3u), ',');
    switch (m_dangling) {
        case Dangling::kNone:
            return isLineEnd(lastChar) ? "" : "\r\n";
        case Dangling::kOpenQuote:
            return "\"" + commas + "\r\n";
        case Dangling::kInField:
        case Dangling::kAfterComma:
            return commas + "\r\n";
        case Dangling::kAfterLineEnd: {
            // After a line end an empty field needs its quotes: the reader
            // passes over line ends there.
            std::string out = "\"\"";
            for (unsigned i = k + 1; i < 4; ++i) out += ",\"\"";
            return out + "\r\n";
        }
    }
    return "\r\n";
}

}  // namespace formats::catalogue
