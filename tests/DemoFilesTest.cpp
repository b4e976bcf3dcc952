// The demo in examples/demo is what the launcher reads: its catalogue, settings,
// pictures and ROM archives, in the encodings and forms the launcher expects,
// and the same files make_demo writes.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/cGetFileExist.h"
#include "core/cQVT.h"
#include "formats/CatalogueReader.h"
#include "platform/Paths.h"
#include "platform/qt/QtPicture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DemoExpected.h"
#include "tests/support/Fakes.h"
#include "tests/support/TestSupport.h"
#include "text/Cp932.h"

namespace fs = std::filesystem;
using testsupport::readFile;

namespace {

const std::string kDemo = TARVIX_DEMO_DIR;

TEST(DemoCatalogue, HoldsTheTwelveGamesInListOrder) {
    formats::catalogue::Reader reader(kDemo + "/QVT.CSV");
    std::vector<formats::catalogue::Record> records;
    for (formats::catalogue::Record r; reader.next(r);) records.push_back(r);
    ASSERT_EQ(records.size(), std::size(demoexpected::kGames));
    for (size_t i = 0; i < records.size(); ++i) {
        const auto& want = demoexpected::kGames[i];
        EXPECT_EQ(records[i],
                  (formats::catalogue::Record{want.name, want.maker, want.rom, want.genre}))
            << "record " << i;
    }
}

TEST(DemoCatalogue, IsCodePage932WithCrLfAndHoldsTheHardCases) {
    for (const char* file : {"QVT.CSV", "QVT.ini"}) {
        const std::string bytes = readFile(kDemo + "/" + file);
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << file;
        // Every line end is CR LF: no lone CR, no lone LF.
        size_t lineEnds = 0, lfs = 0, crs = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            lfs += bytes[i] == '\n';
            crs += bytes[i] == '\r';
            lineEnds += bytes.compare(i, 2, "\r\n") == 0;
        }
        EXPECT_EQ(lfs, lineEnds) << file;
        EXPECT_EQ(crs, lineEnds) << file;
        // Code page 932 and nothing else: decoding and encoding again gives the same
        // bytes, and the text is not UTF-8 that happens to pass.
        std::string again;
        ASSERT_TRUE(text::cp932::encode(text::cp932::decode(bytes), again).empty()) << file;
        EXPECT_EQ(again, bytes) << file;
    }

    // The settings' comment line is Japanese, so the file is code page 932 for real.
    EXPECT_NE(text::cp932::decode(readFile(kDemo + "/QVT.ini")).find("デモ用の設定"),
              std::string::npos);

    const std::string csv = readFile(kDemo + "/QVT.CSV");
    auto encoded = [](const std::string& text) {
        std::string out;
        EXPECT_TRUE(text::cp932::encode(text, out).empty()) << text;
        return out;
    };
    // Half-width katakana are single bytes 0xA1 to 0xDF.
    const std::string halfWidth = encoded("ﾊﾟｽﾞﾙﾌﾞﾛｯｸ ﾃﾞﾗｯｸｽ");
    EXPECT_EQ(halfWidth.size(), 17u);
    EXPECT_NE(csv.find("\"" + halfWidth + "\""), std::string::npos);
    // ソ and 表 end in 0x5C, the byte of "\": the name must survive whole.
    for (const char* name : {"ソラノツバサ", "表裏ダンジョン"}) {
        const std::string bytes = encoded(name);
        EXPECT_NE(bytes.find('\x5C'), std::string::npos) << name;
        EXPECT_NE(csv.find("\"" + bytes + "\""), std::string::npos) << name;
    }
    // The list is 193 pixels wide; 14 full-width characters of a 15-pixel font
    // (11.25 points) are 210, within the 220 pixels of its horizontal scroll.
    const std::string longName = demoexpected::kGames[4].name;
    EXPECT_EQ(longName, "時空探偵シズカと消えた時計塔");
    EXPECT_EQ(encoded(longName).size(), 28u);
}

TEST(DemoSettings, AreWhatTheLauncherReads) {
    fakes::FakeServices services;
    fakes::MainControls window;
    cQVT qvt(services.view(), window.shared);
    qvt.FunkNums(kDemo);
    EXPECT_EQ(qvt.qvtZipDir, "roms/");
    EXPECT_EQ(qvt.qvtTarvixDir, "emulator/");
    EXPECT_EQ(qvt.qvtBMPDir, "pictures/");
    const std::pair<const char*, const char*> switches[] = {
        {"VSync", "On"}, {"VGA", "Off"}, {"Joy", "On"}, {"ModeX", "Off"}, {"Analyse", "Off"}};
    for (const auto& [key, value] : switches) {
        EXPECT_EQ(cQVT::Y_GetINIValue("Tarvix", key, qvt.IniFile), value) << key;
    }
}

TEST(DemoPictures, EachGameHasItsPictureOrNone) {
    // The launcher looks for <BMPDirectry><rom>.bmp, then .jpg, relative to the
    // demo directory it runs in.
    const platform::qt::QtPictureLoader loader;
    std::set<std::string> used;
    for (const auto& game : demoexpected::kGames) {
        const std::string base = kDemo + "/pictures/" + game.rom;
        cGetFileExist probe;
        std::string found = base + ".bmp";
        if (!probe.GetFileExistence(found)) {
            found = base + ".jpg";
            if (!probe.GetFileExistence(found)) found.clear();
        }
        ASSERT_EQ(found.empty() ? "" : fs::path(found).filename().string(), game.picture)
            << game.rom;
        if (found.empty()) continue;
        used.insert(game.picture);
        const auto picture = loader.load(found);
        ASSERT_NE(picture, nullptr) << found;
        EXPECT_EQ(picture->width(), 256);
        EXPECT_EQ(picture->height(), 192);
    }
    // Both kinds are there, and nothing that no game names.
    std::set<std::string> onDisk;
    for (const auto& entry : fs::directory_iterator(kDemo + "/pictures"))
        onDisk.insert(entry.path().filename().string());
    EXPECT_EQ(onDisk, used);
    EXPECT_TRUE(std::any_of(used.begin(), used.end(), [](auto& f) { return f.ends_with(".jpg"); }));
    EXPECT_TRUE(std::any_of(used.begin(), used.end(), [](auto& f) { return f.ends_with(".bmp"); }));
}

// CRC-32 bit by bit: another way than the writer's table.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::uint32_t le(const std::string& b, size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + i));
    return v;
}

// The names in a ZIP archive of stored entries, each checked against its CRC and
// against the central directory; a failed check fails the test.
std::vector<std::string> checkedZipNames(const std::string& zip) {
    std::vector<std::string> names;
    std::vector<std::uint32_t> offsets;
    size_t at = 0;
    while (le(zip, at, 4) == 0x04034b50) {
        offsets.push_back(static_cast<std::uint32_t>(at));
        EXPECT_EQ(le(zip, at + 8, 2), 0u) << "stored";
        const std::uint32_t crc = le(zip, at + 14, 4), size = le(zip, at + 18, 4);
        EXPECT_EQ(le(zip, at + 22, 4), size);
        const size_t nameLength = le(zip, at + 26, 2), extra = le(zip, at + 28, 2);
        names.push_back(zip.substr(at + 30, nameLength));
        const size_t data = at + 30 + nameLength + extra;
        EXPECT_EQ(crc32(zip.substr(data, size)), crc) << names.back();
        at = data + size;
    }
    const size_t central = at;
    for (size_t i = 0; i < offsets.size(); ++i) {
        EXPECT_EQ(le(zip, at, 4), 0x02014b50u);
        EXPECT_EQ(le(zip, at + 42, 4), offsets[i]);
        const size_t nameLength = le(zip, at + 28, 2);
        EXPECT_EQ(zip.substr(at + 46, nameLength), names[i]);
        at += 46 + nameLength + le(zip, at + 30, 2) + le(zip, at + 32, 2);
    }
    EXPECT_EQ(le(zip, at, 4), 0x06054b50u);
    EXPECT_EQ(le(zip, at + 10, 2), offsets.size());
    EXPECT_EQ(le(zip, at + 16, 4), central);
    EXPECT_EQ(at + 22, zip.size());
    return names;
}

TEST(DemoArchives, AreRealZipsFoundAsTheLauncherLooksThemUp) {
    std::set<std::string> used;
    for (const auto& game : demoexpected::kGames) {
        const std::string path = kDemo + "/roms/" + game.rom + ".zip";
        const auto onDisk = platform::resolveCase(path);
        ASSERT_EQ(onDisk ? fs::path(*onDisk).filename().string() : "", game.archive) << game.rom;
        if (!onDisk) continue;
        used.insert(game.archive);
        EXPECT_EQ(checkedZipNames(readFile(*onDisk)),
                  (std::vector<std::string>{std::string(game.rom) + ".bin", "readme.txt"}));
    }
    std::set<std::string> all;
    for (const auto& entry : fs::directory_iterator(kDemo + "/roms"))
        all.insert(entry.path().filename().string());
    EXPECT_EQ(all, used);
}

QImage rgb(const std::string& path) {
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
}

// JPEG encoders of other library versions may round differently.
bool samePixels(const QImage& a, const QImage& b, int tolerance) {
    if (a.size() != b.size() || a.isNull()) return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance ||
                std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance)
                return false;
        }
    }
    return true;
}

TEST(DemoFiles, AreWhatMakeDemoWrites) {
    testsupport::TempDir dir;
    const std::string out = dir.file("demo");
    ASSERT_EQ(testsupport::runProgram({MAKE_DEMO_PATH, out}), 0);
    std::set<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = fs::relative(entry.path(), out).string();
        written.insert(name);
        const std::string committed = kDemo + "/" + name;
        ASSERT_TRUE(testsupport::exists(committed)) << name;
        if (name.starts_with("pictures/")) {
            const bool jpeg = name.ends_with(".jpg");
            EXPECT_TRUE(samePixels(rgb(entry.path().string()), rgb(committed), jpeg ? 8 : 0))
                << name;
        } else {
            EXPECT_EQ(readFile(entry.path().string()), readFile(committed)) << name;
        }
    }
    std::set<std::string> inTree;
    for (const auto& entry : fs::recursive_directory_iterator(kDemo)) {
        if (entry.is_regular_file()) inTree.insert(fs::relative(entry.path(), kDemo).string());
    }
    EXPECT_EQ(written, inTree);
    // It never writes over a demo that is there.
    EXPECT_EQ(testsupport::runProgram({MAKE_DEMO_PATH, out}), 1);
}

}  // namespace

int main(int argc, char** argv) {
    const testsupport::TestHome home;  // before Qt, which takes its paths once
    // Also when CMake lists the tests at build time: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
