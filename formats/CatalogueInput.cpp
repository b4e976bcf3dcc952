#include "formats/CatalogueInput.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "formats/CatalogueRecord.h"

namespace formats::catalogue {

Input::Input(const std::string& path, const Marks* given, std::size_t blockSize)
    : m_file(path),
      m_blockSize(std::max(blockSize, kMinBlockSize)),
      m_block(new char[m_blockSize + kBlockPadding]) {
    pos = end = m_block.get();
    if (!m_file.isOpen()) return;
    m_textEnd = m_file.state().size;
    if (given && given->state == m_file.state()) {
        // The same version of the file: what its reading found holds.
        m_encoding = given->encoding;
        m_utf8Bom = given->utf8Bom;
        m_resumed = true;
    } else {
        detectEncoding();
    }
    m_utf16 = text::isUtf16(m_encoding);
    if (!m_utf16) findEofMark();
    m_file.setEnd(m_textEnd);
    // The byte-order mark is no part of the first field.
    if (m_utf16) {
        char skipped[2];
        if (m_file.read(skipped, sizeof skipped) != sizeof skipped) m_textEnd = 0;
    } else if (m_utf8Bom) {
        m_nextOffset = text::kUtf8Bom.size();
    }
}

// A byte-order mark decides; else a text that is UTF-8 throughout and not all
// ASCII is UTF-8 (code page 932 Japanese practically never is). Code page 932
// text stops the check at its first non-ASCII bytes.
void Input::detectEncoding() {
    char* const buf = m_block.get();
    std::size_t n = m_file.readAt(0, buf, m_blockSize);
    const std::string_view head(buf, n);
    if (head.starts_with(text::kUtf16LeBom)) {
        m_encoding = text::Encoding::kUtf16Le;
        return;
    }
    if (head.starts_with(text::kUtf16BeBom)) {
        m_encoding = text::Encoding::kUtf16Be;
        return;
    }
    if (head.starts_with(text::kUtf8Bom)) {
        m_encoding = text::Encoding::kUtf8;
        m_utf8Bom = true;
        return;
    }
    text::Utf8Check check;
    std::uint64_t at = 0;
    while (n > 0 && check.feed({buf, n})) {
        at += n;
        n = m_file.readAt(at, buf, m_blockSize);
    }
    if (n == 0 && check.finish()) {
        if (check.sawNonAscii()) {
            m_encoding = text::Encoding::kUtf8;
        } else {
            m_allAscii = true;
        }
    }
}

// A final Ctrl-Z, alone or followed only by line ends, ends the file.
void Input::findEofMark() {
    char* const buf = m_block.get();
    const std::uint64_t step = std::min<std::size_t>(m_blockSize, 4096);
    std::uint64_t at = m_textEnd;
    while (at > 0) {
        const auto n = static_cast<std::size_t>(std::min(at, step));
        if (m_file.readAt(at - n, buf, n) != n) return;
        for (std::size_t i = n; i > 0; --i) {
            const char c = buf[i - 1];
            if (isLineEnd(c)) continue;
            if (c == kEofMark) m_textEnd = at - n + i - 1;
            return;
        }
        at -= n;
    }
}

// Code page 932 and UTF-8 are read at an offset of the reader's own, so that
// a reader can start at a mark.
std::size_t Input::readBlock() {
    if (m_ended || m_nextOffset >= m_textEnd) {
        m_ended = true;
        return 0;
    }
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(m_blockSize, m_textEnd - m_nextOffset));
    const std::size_t n = m_file.readAt(m_nextOffset, m_block.get(), want);
    if (n == 0) {
        m_ended = true;
        return 0;
    }
    m_blockStart = m_nextOffset;
    m_nextOffset += n;
    return n;
}

void Input::seek(std::uint64_t offset) {
    m_nextOffset = offset;
    m_blockStart = offset;
    pos = end = m_block.get();
    m_ended = false;
}

// UTF-16 is parsed as UTF-8: the bytes the parser looks for are ASCII in both.
// A surrogate pair or a unit that a read cuts waits for the next read.
std::size_t Input::refillUtf16() {
    // Three UTF-8 bytes at most for each two bytes read.
    const std::size_t rawSize = m_blockSize / 3 * 2 & ~std::size_t{3};
    m_raw.resize(rawSize);
    std::size_t have = m_carry.size();
    std::memcpy(m_raw.data(), m_carry.data(), have);
    m_carry.clear();
    std::size_t n;
    while (have < 4 && (n = m_file.read(m_raw.data() + have, rawSize - have)) > 0) have += n;
    if (have == 0) return 0;
    std::size_t use = have & ~std::size_t{1};
    if (use >= 2) {
        // The high byte of the last unit: a lead surrogate waits for its pair.
        const auto hi = static_cast<unsigned char>(
            m_raw[m_encoding == text::Encoding::kUtf16Be ? use - 2 : use - 1]);
        if (hi >= 0xD8 && hi <= 0xDB && m_file.isOpen()) use -= 2;
    }
    m_carry.assign(m_raw.data() + use, have - use);
    const std::string utf8 = text::utf16ToUtf8({m_raw.data(), use}, m_encoding);
    std::memcpy(m_block.get(), utf8.data(), utf8.size());
    return utf8.size();
}

}  // namespace formats::catalogue
