// Writes the demo directory: the catalogue, the settings, the preview pictures
// and the ROM archives. Everything is made here from nothing, the same bytes on
// every run (the pictures with this machine's Qt image writers), so the demo in
// the tree can be checked against this program.
//
//   make_demo DIR    DIR must not hold any of the files yet

#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "examples/makedemo/DemoGames.h"
#include "examples/makedemo/Scenes.h"
#include "examples/makedemo/StoredZip.h"
#include "formats/CatalogueAppender.h"
#include "formats/ProfileFile.h"
#include "text/Cp932.h"

namespace fs = std::filesystem;

namespace {

// A comment line above the section: the settings reader skips it and the
// settings window's writes keep it.
constexpr const char* kIniComment =
    "; TarvixLauncher のデモ用の設定。ディレクトリはカレントディレクトリからの相対パスです。";

// Written in this order, as the settings window writes a fresh file. The
// directories are relative, so a copy of the demo works wherever it is.
constexpr const char* kSettings[][2] = {
    {"RomDirectry", "roms/"},
    {"TarvixDirectry", "emulator/"},
    {"BMPDirectry", "pictures/"},
    {"VSync", "On"},
    {"VGA", "Off"},
    {"Joy", "On"},
    {"ModeX", "Off"},
    {"Analyse", "Off"},
};

bool fail(const std::string& what) {
    std::fprintf(stderr, "make_demo: %s\n", what.c_str());
    return false;
}

bool writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return out ? true : fail("cannot write " + path.string());
}

bool writeSettings(const fs::path& dir) {
    std::string comment;
    if (!text::cp932::encode(kIniComment, comment).empty())
        return fail("comment not code page 932");
    const fs::path ini = dir / "QVT.ini";
    if (!writeBytes(ini, comment + "\r\n")) return false;
    for (const auto& [key, value] : kSettings) {
        if (const auto status = formats::writeProfileString("Tarvix", key, value, ini); !status)
            return fail(status.error());
    }
    return true;
}

bool writeCatalogue(const fs::path& dir) {
    for (const demo::Game& game : demo::games()) {
        const formats::catalogue::Record record{game.name, game.maker, game.rom, game.genre};
        if (const auto status =
                formats::catalogue::appendRecord((dir / "QVT.CSV").string(), record);
            !status)
            return fail(status.error());
    }
    return true;
}

bool writePicture(const fs::path& dir, const demo::Game& game) {
    QImage image(demo::scenes::kWidth, demo::scenes::kHeight, QImage::Format_RGB32);
    // A new QImage holds whatever was in memory: a pixel no shape covers would
    // differ from run to run.
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        game.scene(painter);
    }
    const QString path = QString::fromStdString((dir / "pictures" / game.pictureFile).string());
    QImageWriter writer(path);
    switch (game.picture) {
        case demo::PictureKind::kBmp8:
            // The scenes use fewer than 256 colours, so the palette holds them exactly.
            image = image.convertToFormat(QImage::Format_Indexed8,
                                          Qt::ThresholdDither | Qt::AvoidDither);
            writer.setFormat("bmp");
            break;
        case demo::PictureKind::kBmp24:
            writer.setFormat("bmp");
            break;
        case demo::PictureKind::kJpeg:
            writer.setFormat("jpeg");
            writer.setQuality(90);
            break;
        case demo::PictureKind::kNone:
            return true;
    }
    return writer.write(image) ? true
                               : fail("cannot write " + path.toStdString() + ": " +
                                      writer.errorString().toStdString());
}

// A stand-in ROM: a header naming the game and bytes that look like code, and a
// note saying what it is. No game runs from it.
std::string romImage(const demo::Game& game) {
    std::string rom = "TARVIX DEMO ROM ";
    rom += game.rom;
    rom.resize(32, '\0');
    unsigned state = 0;
    for (const char* c = game.rom; *c; ++c) state = state * 31 + static_cast<unsigned char>(*c);
    while (rom.size() < 256) {
        state = state * 1103515245u + 12345u;
        rom += static_cast<char>((state >> 16) & 0xFF);
    }
    return rom;
}

bool writeArchive(const fs::path& dir, const demo::Game& game) {
    const std::string note =
        "Demo ROM archive for TarvixLauncher. It holds no game; the demo's stand-in\r\n"
        "emulator shows how it was started.\r\n";
    const std::string zip =
        demo::storedZip({{std::string(game.rom) + ".bin", romImage(game)}, {"readme.txt", note}});
    return writeBytes(dir / "roms" / game.archiveFile, zip);
}

bool makeDemo(const fs::path& dir) {
    for (const char* name : {"QVT.CSV", "QVT.ini", "pictures", "roms"}) {
        if (fs::exists(dir / name)) return fail((dir / name).string() + " is there already");
    }
    std::error_code error;
    fs::create_directories(dir / "pictures", error);
    fs::create_directories(dir / "roms", error);
    if (error) return fail("cannot make directories in " + dir.string() + ": " + error.message());
    if (!writeSettings(dir) || !writeCatalogue(dir)) return false;
    for (const demo::Game& game : demo::games()) {
        if (game.picture != demo::PictureKind::kNone && !writePicture(dir, game)) return false;
        if (*game.archiveFile && !writeArchive(dir, game)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Image writers are plugins: they need an application object, not a display.
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo DIR\n");
        return 2;
    }
    return makeDemo(argv[1]) ? 0 : 1;
}
