/*
 * Turns stored names into UTF-8 one at a time, keeping the last row decoded so that reading it
 * again costs one comparison.
 */
#include "text/StoredNames.h"

#include <utility>

#include "text/Cp932.h"

namespace text {

StoredNames::StoredNames() : StoredNames(NameList(), Encoding::kCp932) {}

StoredNames::StoredNames(NameList stored, Encoding encoding)
    : m_stored(std::move(stored)), m_encoding(encoding), m_typeAhead(encoding) {}

std::string_view StoredNames::row(std::size_t i) const {
    if (i != m_shown) {
        decode(i, m_shownText);
        m_shown = i;
    }
    return m_shownText;
}

void StoredNames::decode(std::size_t i, std::string& out) const {
    decode(m_stored[i], m_encoding, out);
}

void StoredNames::decode(std::string_view name, Encoding encoding, std::string& out) {
    out.clear();
    if (encoding == Encoding::kCp932) {
        // Sized for the longest result first, since decodeTo writes straight into the buffer; the
        // end it returns gives the length to cut back to.
        out.resize(cp932::decodedBound(name.size()));
        out.resize(static_cast<std::size_t>(cp932::decodeTo(name, out.data()) - out.data()));
    } else {
        // This appends, so it relies on the clear above.
        appendSanitized(name, out);
    }
}

std::string StoredNames::decoded(std::size_t i) const {
    std::string out;
    decode(i, out);
    return out;
}

}  // namespace text
