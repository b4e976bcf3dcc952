#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "formats/CatalogueMarks.h"
#include "platform/Files.h"
#include "text/Text.h"

namespace formats::catalogue {

// Large enough that read(2) calls cost little next to parsing, small enough to
// stay in the cache and to be the reader's only fixed cost.
inline constexpr std::size_t kBlockSize = 64 * 1024;
// The smallest block an Input takes: room for two UTF-16 units and their UTF-8.
inline constexpr std::size_t kMinBlockSize = 16;
// Bytes that stay readable after the end of a block: a field near the end can
// be copied as one fixed block (text::NameList::pushPadded).
inline constexpr std::size_t kBlockPadding = 64;

// The catalogue's text as one stream of bytes, read a block at a time. It
// guarantees:
//  - the encoding is found once, from a byte-order mark or from the whole text
//    being UTF-8 (or taken from marks of the same version of the file);
//  - the stream holds the text alone: no byte-order mark, nothing from a final
//    Ctrl-Z on, nothing past the size the file had when it was opened;
//  - UTF-16 (either order) arrives as UTF-8, a character never cut between
//    blocks; code page 932 and UTF-8 arrive as the file stores them, a block
//    possibly ending between the bytes of a character;
//  - a missing or unreadable file, and a read error, read as the end: reading
//    never fails;
//  - in code page 932 and UTF-8, every byte of the stream has its file offset
//    (offsetOf), and reading can start again at any offset (seek).
// [pos, end) is the block being read: the parser moves `pos` itself, so its
// loop reads two members and no call.
class Input {
public:
    // `given`: marks of an earlier reading; when the file is the version they
    // were taken in, its encoding is taken from them without reading the file.
    // `blockSize`: the bytes of a block, at least kMinBlockSize.
    Input(const std::string& path, const Marks* given, std::size_t blockSize = kBlockSize);
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    const char* pos;
    const char* end;

    // Loads the next block into [pos, end); false (for good) at the end.
    bool refill() {
        const std::size_t n = m_utf16 ? refillUtf16() : readBlock();
        if (n == 0) {
            pos = end = m_block.get();
            return false;
        }
        pos = m_block.get();
        end = pos + n;
        m_lastChar = end[-1];
        return true;
    }
    // Moves to the next byte that is not a blank (nor a line end, when
    // `lines`); false at the end.
    [[gnu::always_inline]] bool skipBlanks(bool lines) {
        for (;;) {
            while (pos < end) {
                const char c = *pos;
                if (!text::isBlank(c) && !(lines && (c == '\r' || c == '\n'))) return true;
                ++pos;
            }
            if (!refill()) return false;
        }
    }
    // The file offset of `p` in the block read last (code page 932 and UTF-8).
    std::uint64_t offsetOf(const char* p) const {
        return m_blockStart + static_cast<std::uint64_t>(p - m_block.get());
    }
    // Reads on from `offset` (code page 932 and UTF-8).
    void seek(std::uint64_t offset);

    const platform::files::FileState& state() const { return m_file.state(); }
    text::Encoding encoding() const { return m_encoding; }
    bool utf8Bom() const { return m_utf8Bom; }
    bool utf16() const { return m_utf16; }
    // Made with marks of this very version of the file.
    bool resumed() const { return m_resumed; }
    // Whether every byte of the file is ASCII; known only when the encoding
    // was found by reading the file (not from marks).
    bool allAscii() const { return m_allAscii; }
    // Where the text ends: the file's size, or its final Ctrl-Z.
    std::uint64_t textEnd() const { return m_textEnd; }
    // The last byte of the text read so far; a line end before any.
    char lastChar() const { return m_lastChar; }

private:
    void detectEncoding();
    void findEofMark();
    std::size_t readBlock();
    std::size_t refillUtf16();

    platform::files::InputFile m_file;
    std::size_t m_blockSize;
    text::Encoding m_encoding = text::Encoding::kCp932;
    bool m_utf8Bom = false;
    bool m_utf16 = false;
    bool m_resumed = false;
    bool m_allAscii = false;
    std::uint64_t m_textEnd = 0;
    // Code page 932 and UTF-8: the offset of the next block, and of this one.
    std::uint64_t m_nextOffset = 0;
    std::uint64_t m_blockStart = 0;
    bool m_ended = false;
    char m_lastChar = '\n';
    std::string m_raw, m_carry;  // UTF-16 only: bytes read, and a cut unit
    // Left uninitialised: only bytes read into it are looked at; the padding
    // follows the block.
    std::unique_ptr<char[]> m_block;
};

}  // namespace formats::catalogue
