#include <gtest/gtest.h>

#include "ui/Placement.h"

namespace {

// The main window at its own place, 191, 186, framed by a window manager with
// a 30-pixel title bar and 4-pixel borders: 494 x 374 pixels of window (client
// area and menu bar) in a 502 x 408 frame. Pixels are the toolkit's: a screen's
// work area shrinks by the scale factor (1366 x 768 at 150 % is 911 x 512).
constexpr QRect kMain(191, 186, 502, 408);
// The settings window at its own place, unframed, as on a bare X server.
constexpr QRect kSettings(225, 246, 426, 267);

TEST(Placement, AWindowLiesInsideTheWorkAreaOrStartsAtItsCorner) {
    const struct {
        const char* screen;
        QRect available;
        qreal scale;
        QRect frame;
        QPoint want;
    } cases[] = {
        {"1366x768 at 100 %: where it asks", {0, 0, 1366, 768}, 1, kMain, {191, 186}},
        {"1366x768 at 100 %, 32-pixel panel below", {0, 0, 1366, 736}, 1, kMain, {191, 186}},
        {"1366x768 at 150 %: up until its bottom is in", {0, 0, 911, 512}, 1.5, kMain, {191, 104}},
        {"1366x768 at 150 %, 48-pixel panel below", {0, 0, 911, 480}, 1.5, kMain, {191, 72}},
        // Too tall: the title bar at the top; the width fits once moved left.
        {"1366x768 at 200 %", {0, 0, 683, 384}, 2, kMain, {181, 0}},
        {"1366x768 at 200 %, 56-pixel panel above", {0, 28, 683, 356}, 2, kMain, {181, 28}},
        {"1280x720 at 150 %", {0, 0, 853, 480}, 1.5, kMain, {191, 72}},
        {"1280x720 at 200 %", {0, 0, 640, 360}, 2, kMain, {138, 0}},
        {"1280x720 at 200 %, panel on the left, a frame too wide and too tall",
         {32, 0, 608, 360},
         2,
         {100, 100, 1000, 700},
         {32, 0}},
        // 213 + 267 fits in 480, but 213 and 267 at 150 % are 319.5 and 400.5
        // device pixels, rounded to 320 and 401: one past the panel's edge.
        {"1366x768 at 150 %, 48-pixel panel: the rounding",
         {0, 0, 911, 480},
         1.5,
         kSettings,
         {225, 212}},
        {"1366x720 at 100 %: the same window fits", {0, 0, 1366, 720}, 1, kSettings, {225, 246}},
        // 911 pixels at 150 % are 1366.5 device pixels, of a 1366-pixel screen.
        {"1366x768 at 150 %: the right edge", {0, 0, 911, 512}, 1.5, {600, 0, 502, 100}, {408, 0}},
        {"exactly the work area's size", {0, 0, 911, 512}, 1, {10, 10, 911, 512}, {0, 0}},
        {"above and left of the work area", {0, 0, 1366, 768}, 1, {-50, -20, 502, 408}, {0, 0}},
        {"left of a work area beside a panel",
         {64, 0, 1302, 768},
         1,
         {20, 100, 502, 408},
         {64, 100}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::placeInside(c.available, c.frame, c.scale), c.want) << c.screen;
    }
}

}  // namespace
