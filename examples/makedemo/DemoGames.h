#pragma once

#include <QPainter>
#include <span>

// The games of the demo catalogue, in list order, and what goes with each on disk.
namespace demo {

enum class PictureKind { kNone, kBmp8, kBmp24, kJpeg };

// Draws a game's preview picture on a 256 x 192 canvas.
using Scene = void (*)(QPainter& painter);

struct Game {
    const char* name;  // UTF-8
    const char* maker;
    const char* rom;  // ROM base name, as the catalogue holds it
    const char* genre;
    PictureKind picture;
    // File names on disk, empty when there is none. They may differ from the ROM
    // base name in letter case: the launcher matches names the way Windows does.
    const char* pictureFile;
    const char* archiveFile;
    Scene scene;  // null when there is no picture
};

std::span<const Game> games();

}  // namespace demo
