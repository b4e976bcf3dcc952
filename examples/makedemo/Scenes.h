#pragma once

#include <QPainter>

// The preview pictures: made-up title scenes on a 256 x 192 canvas, drawn with
// plain shapes and no antialiasing, so a BMP stays within 256 colours and the
// same program draws the same pixels every time.
namespace demo::scenes {

inline constexpr int kWidth = 256;
inline constexpr int kHeight = 192;

void starFighter(QPainter& p);
void blockPuzzle(QPainter& p);
void skyFlight(QPainter& p);
void dungeon(QPainter& p);
void clockTower(QPainter& p);
void mountainRoad(QPainter& p);
void catPanic(QPainter& p);
void soccerPitch(QPainter& p);
void ninjaRoofs(QPainter& p);

}  // namespace demo::scenes
