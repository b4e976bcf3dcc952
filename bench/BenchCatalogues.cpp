/*
 * Generates catalogue files of made-up games for the benchmarks, reads them back as a timing
 * floor, and keeps them in a temporary directory tied to one process-wide object. A catalogue is
 * built on the first request for its size and kind of names, and later requests get the same path.
 * Names come from a fixed-seed random generator, so the last name can be worked out again by
 * repeating the draws instead of reading the file. Failures in encoding, in reading or writing
 * catalogues and in making the directory abort the process, so no figure is measured on bad data.
 */
#include "bench/BenchCatalogues.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string_view>
#include <vector>

#include "text/Cp932.h"

namespace bench {
namespace {

std::string encoded(const std::string& utf8) {
    std::string out;
    // A non-empty result from the encoder counts as failure.
    if (!text::cp932::encode(utf8, out).empty()) std::abort();
    return out;
}

// Each word or character encoded once: a million records are then written in
// a second or two, not one encoder call a field.
std::vector<std::string> encodedAll(const char* const* texts, std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(encoded(texts[i]));
    return out;
}

// Two to four words, one name in eight ASCII.
std::string mixedName(int i, std::mt19937& random) {
    static const char* const kWords[] = {
        "魔界",   "伝説",       "戦士",     "大戦略", "物語",   "ソウル", "表",
        "能力",   "迷宮",       "騎士",     "将棋",   "麻雀",   "囲碁",   "星空",
        "海底",   "忍者",       "探偵",     "レース", "パズル", "の",     "シューティング",
        "ゾーン", "ファイター", "クエスト", "ｽｰﾊﾟｰ",  "２",     "Ⅱ",      "外伝"};
    static const std::vector<std::string> kEncoded = encodedAll(kWords, std::size(kWords));
    // These names draw nothing from the generator. The replay in lastName stays in step because it
    // calls this same function with the same index.
    if (i % 8 == 7) return "Star Runner " + std::to_string(i);
    std::string name;
    const int words = 2 + static_cast<int>(random() % 3);
    for (int w = 0; w < words; ++w) name += kEncoded[random() % kEncoded.size()];
    return name;
}

// Hiragana, katakana, kanji (ソ, 表, 能, 十, 予 have a 0x5C trail byte),
// full-width digits and letters: all two bytes in code page 932.
std::string longName(std::mt19937& random) {
    static const char* const kChars[] = {
        "あ", "い", "う", "え", "お", "か", "き", "く", "の", "ん", "が", "ぱ", "ア", "イ",
        "ウ", "エ", "オ", "カ", "ソ", "ゾ", "ン", "ー", "ヴ", "ャ", "魔", "界", "伝", "説",
        "戦", "士", "表", "能", "十", "予", "迷", "宮", "騎", "将", "棋", "麻", "雀", "星",
        "空", "海", "底", "忍", "者", "探", "偵", "物", "語", "大", "略", "外", "２", "Ｚ"};
    static const std::vector<std::string> kEncoded = encodedAll(kChars, std::size(kChars));
    // The remainder is 0 to 20, which gives 10 to 30 characters.
    const int length = 10 + static_cast<int>(random() % 21);
    std::string name;
    for (int c = 0; c < length; ++c) name += kEncoded[random() % kEncoded.size()];
    return name;
}

void writeCatalogue(const std::string& path, int records, Names names) {
    static const char* const kMakers[] = {"第一ソフト", "東和電子", "北斗工房",
                                          "Blue Bit",   "表計算舎", "ソニック企画"};
    static const char* const kGenres[] = {"アクション", "シューティング", "パズル",
                                          "RPG",        "テーブル",       "スポーツ"};
    static const std::vector<std::string> makers = encodedAll(kMakers, std::size(kMakers));
    static const std::vector<std::string> genres = encodedAll(kGenres, std::size(kGenres));
    // The seed and the order of draws (name first, then two more per record) must match lastName.
    std::mt19937 random(932);
    std::string bytes;
    for (int i = 0; i < records; ++i) {
        const std::string name = names == Names::kLong ? longName(random) : mixedName(i, random);
        // The quotes need no escaping: no text in the tables holds one, and a code page 932 trail
        // byte is never 0x22 or a line end.
        bytes += '"' + name + "\",\"" + makers[random() % makers.size()] + "\",\"" + romName(i) +
                 "\",\"" + genres[random() % genres.size()] + "\"\r\n";
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

// A 4x4 24-bit BMP: a real picture for the Qt loader, a file for the fake one.
void writeBmp(const std::string& path) {
    // 54 bytes of headers, then 4 rows of 4 pixels at 3 bytes. A row is 12 bytes, already a
    // multiple of four, so it needs no padding. Header fields not set below stay zero.
    unsigned char file[54 + 48] = {'B', 'M'};
    const auto put32 = [&file](int at, std::uint32_t v) {
        // Lowest byte first, as BMP stores numbers: the file size 102 becomes 66 00 00 00 in hex.
        for (int k = 0; k < 4; ++k) file[at + k] = static_cast<unsigned char>(v >> (8 * k));
    };
    put32(2, sizeof file);
    put32(10, 54);
    put32(14, 40);
    put32(18, 4);
    put32(22, 4);
    file[26] = 1;
    file[28] = 24;
    for (int i = 54; i < static_cast<int>(sizeof file); ++i) {
        file[i] = static_cast<unsigned char>(i * 37);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(file, 1, sizeof file, f) != sizeof file) std::abort();
    std::fclose(f);
}

}  // namespace

const char* namesLabel(Names names) { return names == Names::kLong ? "long" : "mixed"; }

std::string romName(int i) {
    char buf[16];
    // Six digits keep the width constant up to index 999999, the last of a million records.
    std::snprintf(buf, sizeof buf, "game%06d", i);
    return buf;
}

// Replays the writer's draws from the same seed, so the time grows with the number of records.
// With 0 records the result is empty.
std::string lastName(int records, Names names) {
    std::mt19937 random(932);
    std::string name;
    for (int i = 0; i < records; ++i) {
        name = names == Names::kLong ? longName(random) : mixedName(i, random);
        // The maker and the genre, as the writer draws them.
        random();
        random();
    }
    return text::cp932::decode(name);
}

void readFloor(const std::string& path, int records) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    // In blocks of the reader's size: one buffer the size of the file would
    // add a page fault a page, which no reader needs, to a large file's floor.
    static char block[64 * 1024];
    std::size_t lines = 0;
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0) std::abort();
        if (n == 0) break;
        const char* const last = block + n;
        // When a block ends in a line end, p reaches last and the search over zero bytes ends the
        // loop.
        for (const char* p = block; (p = static_cast<const char*>(std::memchr(
                                         p, '\n', static_cast<std::size_t>(last - p)))) != nullptr;
             ++p) {
            ++lines;
        }
    }
    ::close(fd);
    if (lines != static_cast<std::size_t>(records)) std::abort();
}

Catalogues& Catalogues::get() {
    // Built at the first call and destroyed at normal exit, which removes the directory.
    static Catalogues c;
    return c;
}

Catalogues::Catalogues() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvix-bench-XXXXXX").string();
    // mkdtemp fills in the X's in place, so the pattern holds the real name only after this call;
    // bmpDir() depends on it through m_dir.
    if (!::mkdtemp(pattern.data())) std::abort();
    m_dir = pattern;
    std::filesystem::create_directory(bmpDir());
}

Catalogues::~Catalogues() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, so a failed removal is ignored at
    // exit.
    std::filesystem::remove_all(m_dir, ec);
}

void Catalogues::writeSettings(const std::string& file) const {
    std::ofstream(file) << "[Tarvix]\r\nBMPDirectry=" << bmpDir() << "\r\n";
}

std::string Catalogues::settingsFile() {
    const std::string file = m_dir + "/QVT.ini";
    if (!std::filesystem::exists(file)) writeSettings(file);
    return file;
}

std::string Catalogues::path(int records, Names names) {
    const std::string p = m_dir + "/" + namesLabel(names) + std::to_string(records) + ".csv";
    if (!std::filesystem::exists(p)) {
        writeCatalogue(p, records, names);
        // Both kinds of names share these pictures: a size of 1,000 writes game000999.bmp for
        // either. A larger catalogue made in the same run therefore has a picture for that game
        // too.
        if (records > 0) writeBmp(bmpDir() + "/" + romName(records - 1) + ".bmp");
    }
    return p;
}

}  // namespace bench
