#include <gtest/gtest.h>

#include "ui/Placement.h"

namespace {

// The main window at its own place, 191, 186, framed by a window manager with
// a 30-pixel title bar and 4-pixel borders: 494 x 374 pixels of window (client
// area and menu bar) in a 502 x 408 frame. Pixels are the toolkit's: a screen's
// work area shrinks by the scale factor (1366 x 768 at 150 % is 911 x 512).
constexpr QRect kMain(191, 186, 502, 408);

TEST(Placement, AWindowLiesInsideTheWorkAreaOrStartsAtItsCorner) {
    const struct {
        const char* screen;
        QRect available;
        QRect frame;
        QPoint want;
    } cases[] = {
        {"1366x768 at 100 %: where it asks", {0, 0, 1366, 768}, kMain, {191, 186}},
        {"1366x768 at 100 %, 32-pixel panel below", {0, 0, 1366, 736}, kMain, {191, 186}},
        {"1366x768 at 150 %: up until its bottom is in", {0, 0, 911, 512}, kMain, {191, 104}},
        {"1366x768 at 150 %, panel below", {0, 0, 911, 480}, kMain, {191, 72}},
        // Too tall: the title bar at the top; the width fits once moved left.
        {"1366x768 at 200 %", {0, 0, 683, 384}, kMain, {181, 0}},
        {"1366x768 at 200 %, panel above", {0, 28, 683, 356}, kMain, {181, 28}},
        {"1280x720 at 150 %", {0, 0, 853, 480}, kMain, {191, 72}},
        {"1280x720 at 200 %", {0, 0, 640, 360}, kMain, {138, 0}},
        {"1280x720 at 200 %, panel on the left, a frame too wide and too tall",
         {32, 0, 608, 360},
         {100, 100, 1000, 700},
         {32, 0}},
        {"exactly the work area's size", {0, 0, 911, 512}, {10, 10, 911, 512}, {0, 0}},
        {"above and left of the work area", {0, 0, 1366, 768}, {-50, -20, 502, 408}, {0, 0}},
        {"a second screen on the right, past its corner",
         {1366, 0, 1280, 720},
         {2500, 600, 502, 408},
         {2144, 312}},
        {"a second screen on the right, reaching back onto the first",
         {1366, 0, 1280, 720},
         {1300, 100, 502, 408},
         {1366, 100}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(placeInside(c.available, c.frame), c.want) << c.screen;
    }
}

}  // namespace
