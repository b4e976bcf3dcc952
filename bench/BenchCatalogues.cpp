#include "bench/BenchCatalogues.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <random>

#include "text/Cp932.h"

namespace bench {
namespace {

std::string encoded(const std::string& utf8) {
    std::string out;
    if (!text::cp932::encode(utf8, out).empty()) std::abort();
    return out;
}

std::string mixedName(int i, std::mt19937& random) {
    static const char* const kWords[] = {
        "魔界",   "伝説",       "戦士",     "大戦略", "物語",   "ソウル", "表",
        "能力",   "迷宮",       "騎士",     "将棋",   "麻雀",   "囲碁",   "星空",
        "海底",   "忍者",       "探偵",     "レース", "パズル", "の",     "シューティング",
        "ゾーン", "ファイター", "クエスト", "ｽｰﾊﾟｰ",  "２",     "Ⅱ",      "外伝"};
    if (i % 8 == 7) return "Star Runner " + std::to_string(i);
    std::string name;
    const int words = 2 + static_cast<int>(random() % 3);
    for (int w = 0; w < words; ++w) name += kWords[random() % std::size(kWords)];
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
    const int length = 10 + static_cast<int>(random() % 21);
    std::string name;
    for (int c = 0; c < length; ++c) name += kChars[random() % std::size(kChars)];
    return name;
}

void writeCatalogue(const std::string& path, int records, Names names) {
    static const char* const kMakers[] = {"第一ソフト", "東和電子", "北斗工房",
                                          "Blue Bit",   "表計算舎", "ソニック企画"};
    static const char* const kGenres[] = {"アクション", "シューティング", "パズル",
                                          "RPG",        "テーブル",       "スポーツ"};
    std::mt19937 random(932);
    std::string bytes;
    for (int i = 0; i < records; ++i) {
        const std::string name = names == Names::kLong ? longName(random) : mixedName(i, random);
        bytes += '"' + encoded(name) + "\",\"" + encoded(kMakers[random() % std::size(kMakers)]) +
                 "\",\"" + romName(i) + "\",\"" + encoded(kGenres[random() % std::size(kGenres)]) +
                 "\"\r\n";
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

// A 4x4 24-bit BMP: a real picture for the Qt loader, a file for the fake one.
void writeBmp(const std::string& path) {
    unsigned char file[54 + 48] = {'B', 'M'};
    const auto put32 = [&file](int at, std::uint32_t v) {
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
    std::snprintf(buf, sizeof buf, "game%06d", i);
    return buf;
}

Catalogues& Catalogues::get() {
    static Catalogues c;
    return c;
}

Catalogues::Catalogues() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvix-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    m_dir = pattern;
    std::filesystem::create_directory(bmpDir());
}

Catalogues::~Catalogues() {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

std::string Catalogues::path(int records, Names names) {
    const std::string p = m_dir + "/" + namesLabel(names) + std::to_string(records) + ".csv";
    if (!std::filesystem::exists(p)) {
        writeCatalogue(p, records, names);
        if (records > 0) writeBmp(bmpDir() + "/" + romName(records - 1) + ".bmp");
    }
    return p;
}

}  // namespace bench
