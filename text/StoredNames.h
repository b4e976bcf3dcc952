#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/ListNames.h"
#include "text/NameList.h"
#include "text/Text.h"
#include "text/TypeAhead.h"

namespace text {

// The game names as the catalogue stores them, each decoded when the list
// shows it: of a million names a list shows about twenty. Kept with the
// encoding that decodes them: code page 932 bytes, or UTF-8 (a UTF-8 or
// UTF-16 catalogue, whose reader turns UTF-16 into UTF-8 as it reads). A
// refresh then only splits the file, and type-ahead compares stored bytes.
// Decoding gives what decoding the whole catalogue would: code page 932 by
// text::cp932, anything else by text::appendSanitized.
class StoredNames final : public ListNames {
public:
    StoredNames();  // no names
    StoredNames(NameList stored, Encoding encoding);
    StoredNames(StoredNames&& other) noexcept = default;
    StoredNames& operator=(StoredNames&& other) noexcept = default;

    std::size_t size() const override { return m_stored.size(); }
    // Name `i` decoded. The row read last is kept: a paint asks for a row
    // more than once.
    std::string_view row(std::size_t i) const override;
    std::size_t findPrefix(std::string_view typed, std::size_t begin,
                           std::size_t end) const override {
        return m_typeAhead.findPrefix(m_stored, typed, begin, end);
    }
    std::size_t findInside(std::string_view typed, std::size_t begin,
                           std::size_t end) const override {
        return m_typeAhead.findInside(m_stored, typed, begin, end);
    }

    Encoding encoding() const { return m_encoding; }
    const NameList& stored() const { return m_stored; }

    // Name `i` in UTF-8, in place of what `out` held.
    void decode(std::size_t i, std::string& out) const;
    // A name stored in `encoding`, in UTF-8, in place of what `out` held.
    static void decode(std::string_view stored, Encoding encoding, std::string& out);
    std::string decoded(std::size_t i) const;

private:
    NameList m_stored;
    Encoding m_encoding;
    TypeAhead m_typeAhead;
    mutable std::string m_shownText;
    mutable std::size_t m_shown = static_cast<std::size_t>(-1);
};

}  // namespace text
