#pragma once

#include <string>
#include <string_view>

#include "formats/CatalogueInput.h"
#include "formats/CatalogueRecord.h"
#include "text/Text.h"

namespace formats::catalogue {

// A field's bytes, as the catalogue stores them in `encoding`, appended to
// `out` as UTF-8: code page 932 decoded, UTF-8 sanitized.
void decodeField(std::string_view bytes, text::Encoding encoding, std::string& out);

// The general parser: any record, by the reading rules (CatalogueRecord.h),
// one byte at a time, across block ends, with fields cut at kFieldCap. Slower
// than the written form's path (CatalogueWrittenForm.h), and the reference
// that path must agree with. It also keeps how the text ends inside the
// record read last, which is what an append must complete before it writes.
class GeneralParser {
public:
    explicit GeneralParser(text::Encoding encoding) : m_encoding(encoding) {}

    // A record begins: the one before ended whole.
    void startRecord() { m_dangling = Dangling::kNone; }
    // Reads the record at `in.pos`, which is no blank and no line end. The
    // fields whose bit is set in `wanted` (1 << Field) go into `record`:
    // decoded, or as stored when `stored` (cut and trimmed as decoding takes
    // them, UTF-16 as UTF-8); `record` null passes the record over.
    void read(Input& in, Record* record, unsigned wanted, bool stored);
    // What an append must write first so that the record the text ends in
    // reads as it does now and the next record starts afresh; `lastChar` is
    // the text's last byte. Once the text was read to its end.
    std::string completion(char lastChar) const;

private:
    // How the text ends inside a record: in a quote left open, inside a field,
    // after a comma or after a line end; kNone between records.
    enum class Dangling { kNone, kOpenQuote, kInField, kAfterComma, kAfterLineEnd };

    text::Encoding m_encoding;
    Dangling m_dangling = Dangling::kNone;
    unsigned m_danglingField = 0;
    std::string m_spill;  // a wanted field cut by a refill; capacity kept between fields
};

}  // namespace formats::catalogue
