/*
 * Paints small game-screen pictures with a QPainter, from plain shapes at fixed pixel positions.
 * Each scene works from back to front, so a later call covers an earlier one and the order of
 * calls is part of the picture. The helpers set the pen or brush they need and leave it set, so
 * code that calls the painter directly must first set its own. Random scatter comes from
 * generators seeded with constants, which gives the same picture on each run.
 */
#include "examples/makedemo/Scenes.h"

#include <QPolygon>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace demo::scenes {
namespace {

// A fixed-seed generator, so the scatter of stars and blocks never changes.
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : m_state(seed) {}
    // Returns a number from 0 to n - 1; n must be above 0, since a remainder by 0 is undefined.
    // The state wraps modulo 2^32. The low 8 bits are dropped because in a generator of this kind
    // they repeat in short cycles. From seed 42 the first state is 1083814273, which shifts to
    // 4233649, so below(10) gives 9.
    int below(int n) {
        m_state = m_state * 1664525u + 1013904223u;
        return static_cast<int>((m_state >> 8) % static_cast<std::uint32_t>(n));
    }

private:
    std::uint32_t m_state;
};

void fill(QPainter& p, int x, int y, int w, int h, QColor c) { p.fillRect(x, y, w, h, c); }

void shape(QPainter& p, std::initializer_list<QPoint> points, QColor c) {
    // A pen left over from an earlier line would add a coloured border and enlarge the shape.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygon(QList<QPoint>(points)));
}

void disc(QPainter& p, int cx, int cy, int r, QColor c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPoint(cx, cy), r, r);
}

void line(QPainter& p, int x1, int y1, int x2, int y2, QColor c, int width = 1) {
    p.setPen(QPen(c, width));
    p.drawLine(x1, y1, x2, y2);
}

// Horizontal bands from `top` to `bottom` colour: a sky without dithering.
void bands(QPainter& p, int y0, int y1, QColor top, QColor bottom, int count) {
    // Rounding up keeps the bands from stopping short of y1, but they may pass it by up to count -
    // 1 rows: 150 rows in 12 bands give h = 13 and 156 painted rows, where 12 would leave 6 bare.
    // Later drawing has to cover the excess. count must be at least 1.
    const int h = (y1 - y0 + count - 1) / count;
    for (int i = 0; i < count; ++i) {
        // t runs from 0 at the first band to 1 at the last, so both end colours appear exactly. A
        // single band takes the top colour, which avoids dividing by 0.
        const double t = count > 1 ? double(i) / (count - 1) : 0.0;
        const QColor c(int(top.red() + (bottom.red() - top.red()) * t),
                       int(top.green() + (bottom.green() - top.green()) * t),
                       int(top.blue() + (bottom.blue() - top.blue()) * t));
        fill(p, 0, y0 + i * h, kWidth, h, c);
    }
}

void stars(QPainter& p, std::uint32_t seed, int count, int maxY) {
    Lcg rng(seed);
    for (int i = 0; i < count; ++i) {
        // Each star takes four numbers in a fixed order: column, row, brightness, width. Adding or
        // removing a draw moves the stars after it.
        const int x = rng.below(kWidth), y = rng.below(maxY);
        // Gives 140, 178, 216 or 254, within the 255 a colour channel allows.
        const int bright = 140 + rng.below(4) * 38;
        fill(p, x, y, 1 + rng.below(2), 1, QColor(bright, bright, bright));
    }
}

// A score counter as a row of lit segments: reads as a counter without any text.
void meter(QPainter& p, int x, int y, int lit, int total, QColor on) {
    // Segments are 4 wide and start every 6 pixels, so ten take 58. With lit at or above total all
    // of them light up; at 0 or below none do.
    for (int i = 0; i < total; ++i) fill(p, x + i * 6, y, 4, 6, i < lit ? on : QColor(60, 60, 60));
}

}  // namespace

void starFighter(QPainter& p) {
    fill(p, 0, 0, kWidth, kHeight, QColor(4, 4, 20));
    stars(p, 7, 90, kHeight);
    // A ringed planet low on the right.
    disc(p, 212, 150, 30, QColor(150, 90, 50));
    fill(p, 182, 146, 60, 4, QColor(110, 60, 30));
    line(p, 168, 160, 256, 140, QColor(220, 190, 120), 2);
    // Enemy wing: three rows of diamond ships.
    const QColor rows[] = {QColor(230, 60, 200), QColor(60, 200, 230), QColor(240, 200, 40)};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 6; ++c) {
            // The middle row is shifted by 10 so the ships do not stand in straight columns.
            // Centres are 30 apart and ships 18 wide, which leaves 12 between neighbours.
            const int x = 40 + c * 30 + (r % 2) * 10, y = 28 + r * 20;
            shape(p, {{x, y - 6}, {x + 9, y}, {x, y + 6}, {x - 9, y}}, rows[r]);
            fill(p, x - 1, y - 1, 3, 3, QColor(255, 255, 255));
        }
    }
    // An enemy going up in flames.
    disc(p, 150, 96, 9, QColor(250, 120, 20));
    disc(p, 150, 96, 5, QColor(255, 230, 80));
    // The player's ship and its shots.
    shape(p, {{120, 146}, {134, 176}, {106, 176}}, QColor(220, 220, 230));
    shape(p, {{120, 156}, {124, 166}, {116, 166}}, QColor(40, 120, 255));
    fill(p, 104, 172, 6, 6, QColor(255, 90, 40));
    fill(p, 130, 172, 6, 6, QColor(255, 90, 40));
    // Three pixels from x = 119 centre the shots on the ship's nose at x = 120.
    for (int y : {132, 112, 92}) fill(p, 119, y, 3, 8, QColor(255, 255, 120));
    meter(p, 6, 4, 7, 10, QColor(80, 230, 90));
}

void blockPuzzle(QPainter& p) {
    fill(p, 0, 0, kWidth, kHeight, QColor(40, 20, 60));
    const int cell = 10, left = 78, top = 16, cols = 10, rows = 16;
    // The frame is a larger rectangle behind the well, showing 4 pixels on each side.
    fill(p, left - 4, top - 4, cols * cell + 8, rows * cell + 8, QColor(150, 150, 170));
    fill(p, left, top, cols * cell, rows * cell, QColor(10, 10, 20));
    const QColor colours[] = {QColor(230, 50, 50),  QColor(50, 200, 80),  QColor(60, 120, 240),
                              QColor(240, 210, 40), QColor(200, 80, 220), QColor(40, 210, 220)};
    // Takes a cell, not pixels: column 4, row 3 starts at (118, 46). Filling one pixel less than
    // the cell leaves a dark grid line between blocks.
    auto block = [&](int c, int r, QColor colour) {
        fill(p, left + c * cell, top + r * cell, cell - 1, cell - 1, colour);
        fill(p, left + c * cell, top + r * cell, cell - 1, 2, colour.lighter(150));
    };
    Lcg rng(42);
    for (int r = rows - 6; r < rows; ++r) {
        // One column stays empty in each row, so no row is complete. The first draw makes it
        // column 9 in row 10.
        const int gap = rng.below(cols);
        for (int c = 0; c < cols; ++c) {
            // Rows 13 to 15 are full but for the gap; rows 10 to 12 keep about two blocks in
            // three. The conditions stop early, so below(3) is drawn only in the upper rows and a
            // colour only for a placed block. Changing a condition therefore alters the random
            // blocks that follow.
            if (c != gap && (r > rows - 4 || rng.below(3) != 0)) block(c, r, colours[rng.below(6)]);
        }
    }
    // The falling piece, an L.
    for (auto [c, r] : {std::pair{4, 3}, {4, 4}, {4, 5}, {5, 5}}) block(c, r, colours[3]);
    // The next piece, in its box on the right.
    fill(p, 196, 16, 48, 40, QColor(150, 150, 170));
    fill(p, 198, 18, 44, 36, QColor(10, 10, 20));
    // Placed in pixels because this box lies outside the well's grid.
    for (auto [x, y] : {std::pair{205, 30}, {215, 30}, {225, 30}, {215, 20}}) {
        fill(p, x, y, 9, 9, colours[4]);
    }
    meter(p, 10, 20, 5, 9, QColor(240, 210, 40));
    meter(p, 10, 34, 3, 9, QColor(40, 210, 220));
}

void skyFlight(QPainter& p) {
    // The sky reaches below the mountains' lowest valley (152).
    bands(p, 0, 160, QColor(40, 90, 200), QColor(170, 215, 250), 10);
    disc(p, 210, 34, 16, QColor(255, 240, 170));
    // Only the first entry names std::pair; the braced ones convert to its type. The flat bar
    // fills the notches between a cloud's three discs.
    for (auto [x, y] : {std::pair{40, 40}, {150, 70}, {90, 110}}) {
        disc(p, x, y, 10, QColor(250, 250, 250));
        disc(p, x + 12, y - 4, 12, QColor(250, 250, 250));
        disc(p, x + 26, y, 9, QColor(250, 250, 250));
        fill(p, x - 4, y, 40, 8, QColor(250, 250, 250));
    }
    shape(
        p,
        {{0, 192}, {0, 150}, {50, 120}, {95, 150}, {140, 112}, {200, 152}, {256, 128}, {256, 192}},
        QColor(50, 130, 60));
    // The nearer hills come second, covering the foot of the range behind them.
    shape(p, {{0, 192}, {0, 170}, {80, 160}, {170, 172}, {256, 158}, {256, 192}},
          QColor(30, 95, 45));
    // The plane, banking to the right.
    shape(p, {{96, 86}, {150, 80}, {160, 86}, {150, 92}, {96, 92}}, QColor(235, 235, 240));
    shape(p, {{116, 86}, {140, 60}, {148, 62}, {132, 88}}, QColor(210, 210, 220));
    shape(p, {{120, 90}, {146, 110}, {138, 112}, {112, 92}}, QColor(190, 190, 200));
    shape(p, {{96, 86}, {90, 72}, {100, 72}, {106, 86}}, QColor(210, 210, 220));
    disc(p, 134, 74, 4, QColor(220, 30, 40));
    fill(p, 146, 83, 6, 3, QColor(60, 140, 220));
}

void dungeon(QPainter& p) {
    // 16 columns of 16 pixels fill the width of 256, and 11 rows under the 16-pixel status bar
    // fill the height of 192. The loops read exactly that many characters, so each map string must
    // keep its length.
    const int tile = 16;
    // '#' wall, '.' floor, 'S' stairs, 'T' treasure; 16 x 11 below the status bar.
    const char* map[] = {
        "################", "#......#.......#", "#.T....#...S...#", "#......#.......#",
        "###.####.......#", "#..............#", "#.####.####.####", "#.#........#...#",
        "#.#..T.....#...#", "#...........#..#", "################",
    };
    fill(p, 0, 0, kWidth, 16, QColor(10, 10, 30));
    for (int i = 0; i < 5; ++i) {
        const int x = 8 + i * 12;
        shape(p, {{x, 6}, {x + 3, 3}, {x + 5, 5}, {x + 7, 3}, {x + 10, 6}, {x + 5, 12}},
              i < 3 ? QColor(230, 40, 60) : QColor(70, 50, 60));
    }
    meter(p, 180, 5, 4, 12, QColor(90, 160, 255));
    for (int r = 0; r < 11; ++r) {
        for (int c = 0; c < 16; ++c) {
            const int x = c * tile, y = 16 + r * tile;
            switch (map[r][c]) {
                case '#':
                    fill(p, x, y, tile, tile, QColor(110, 110, 120));
                    // This is a tile's only horizontal joint, so its lower half and the upper half
                    // of the tile below form one course of bricks. Swapping 4 and 11 on odd rows
                    // keeps that course's vertical joint straight: row 0 ends with it at x + 4 and
                    // row 1 begins with it there.
                    line(p, x, y + 7, x + 15, y + 7, QColor(70, 70, 80));
                    line(p, x + (r % 2 ? 4 : 11), y, x + (r % 2 ? 4 : 11), y + 7,
                         QColor(70, 70, 80));
                    line(p, x + (r % 2 ? 11 : 4), y + 8, x + (r % 2 ? 11 : 4), y + 15,
                         QColor(70, 70, 80));
                    break;
                case 'S':
                    fill(p, x, y, tile, tile, QColor(120, 80, 50));
                    // The steps are 12, 9, 6 and 3 pixels wide.
                    for (int s = 0; s < 4; ++s)
                        fill(p, x + 2, y + 2 + s * 4, 12 - s * 3, 2, QColor(40, 30, 20));
                    break;
                case 'T':
                    fill(p, x, y, tile, tile, QColor(120, 80, 50));
                    fill(p, x + 2, y + 5, 12, 9, QColor(200, 150, 30));
                    fill(p, x + 2, y + 8, 12, 1, QColor(90, 60, 10));
                    fill(p, x + 7, y + 7, 2, 3, QColor(250, 240, 150));
                    break;
                default:
                    fill(p, x, y, tile, tile, QColor(120, 80, 50));
                    // A speck whose place depends only on the tile, so the floor looks uneven
                    // without a generator. Offsets stay below 12, which keeps the 2-pixel speck
                    // inside its tile: column 5, row 5 gives (2, 8).
                    fill(p, x + (c * 7 + r * 3) % 12, y + (c * 5 + r * 11) % 12, 2, 2,
                         QColor(100, 65, 40));
            }
        }
    }
    // The hero and a slime facing each other.
    disc(p, 5 * tile + 8, 16 + 5 * tile + 8, 6, QColor(50, 90, 230));
    disc(p, 5 * tile + 8, 16 + 5 * tile + 4, 3, QColor(250, 210, 170));
    line(p, 5 * tile + 14, 16 + 5 * tile + 2, 5 * tile + 14, 16 + 5 * tile + 14,
         QColor(230, 230, 240), 2);
    // The sword's line left its pen set; it would outline the slime.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 200, 80));
    // Qt counts angles in sixteenths of a degree, anticlockwise from the right, so this is the
    // upper half of the ellipse. The rectangle is 22 high, but only its top 11 rows are filled,
    // giving a dome with a flat base.
    p.drawChord(QRect(8 * tile + 1, 16 + 5 * tile + 3, 14, 22), 0, 180 * 16);
    fill(p, 8 * tile + 5, 16 + 5 * tile + 8, 2, 2, QColor(0, 0, 0));
    fill(p, 8 * tile + 10, 16 + 5 * tile + 8, 2, 2, QColor(0, 0, 0));
}

void clockTower(QPainter& p) {
    // Twelve bands of 13 rows reach 156; the dialogue box, drawn last, covers what passes 150.
    bands(p, 0, 150, QColor(8, 10, 40), QColor(50, 40, 90), 12);
    stars(p, 3, 50, 90);
    // A crescent: the moon with the sky's colour over part of it.
    disc(p, 200, 40, 18, QColor(250, 240, 190));
    disc(p, 208, 34, 16, QColor(12, 14, 46));
    // The clock tower, its face stopped at twenty past eight.
    fill(p, 100, 50, 44, 110, QColor(20, 20, 30));
    shape(p, {{96, 52}, {122, 14}, {148, 52}}, QColor(20, 20, 30));
    disc(p, 122, 76, 15, QColor(230, 220, 180));
    line(p, 122, 76, 112, 82, QColor(30, 30, 30), 2);
    line(p, 122, 76, 128, 64, QColor(30, 30, 30), 1);
    // The town's roofs and lit windows.
    shape(p,
          {{0, 160},
           {0, 120},
           {20, 104},
           {40, 120},
           {40, 110},
           {70, 110},
           {70, 124},
           {90, 108},
           {100, 124},
           {100, 160}},
          QColor(25, 22, 40));
    shape(p,
          {{144, 160},
           {144, 116},
           {170, 100},
           {196, 116},
           {196, 106},
           {226, 92},
           {256, 110},
           {256, 160}},
          QColor(25, 22, 40));
    // The last window sits on the tower. The lowest ones end at y = 147, just above the dialogue
    // box.
    for (auto [x, y] : {std::pair{12, 128},
                        {30, 140},
                        {56, 122},
                        {80, 130},
                        {160, 126},
                        {180, 140},
                        {210, 112},
                        {236, 124},
                        {118, 100}}) {
        fill(p, x, y, 5, 7, QColor(250, 210, 90));
    }
    // The dialogue box of an adventure game, its lines as bars.
    fill(p, 0, 150, kWidth, 42, QColor(0, 0, 0));
    // Each fill is inset by 2 pixels from the one before or after it, which leaves a pale border.
    fill(p, 4, 152, 248, 38, QColor(240, 240, 240));
    fill(p, 6, 154, 244, 34, QColor(10, 10, 60));
    fill(p, 12, 160, 150, 4, QColor(220, 220, 220));
    fill(p, 12, 170, 200, 4, QColor(220, 220, 220));
    fill(p, 12, 180, 90, 4, QColor(220, 220, 220));
    shape(p, {{236, 178}, {244, 178}, {240, 184}}, QColor(250, 210, 90));
}

void mountainRoad(QPainter& p) {
    bands(p, 0, 80, QColor(90, 150, 230), QColor(200, 225, 250), 8);
    shape(p, {{0, 80}, {40, 50}, {80, 72}, {130, 36}, {180, 70}, {220, 48}, {256, 66}, {256, 80}},
          QColor(110, 120, 150));
    fill(p, 0, 80, kWidth, 112, QColor(40, 140, 50));
    // The road, one slice a line from the horizon down, bending to the left.
    for (int y = 80; y < kHeight; ++y) {
        // 0 at the horizon and just under 1 on the bottom line. At y = 136 it is 0.5, so half is
        // 61 and centre 113: a road from x = 52 to 174.
        const double depth = (y - 80) / 112.0;
        const int half = int(6 + depth * 110);
        // The shift to the left falls with the square of the remaining distance, from 60 pixels at
        // the horizon to almost none in front, so the road curves instead of slanting.
        const int centre = int(128 + (1.0 - depth) * (1.0 - depth) * -60);
        // The square root makes stripes grow towards the viewer, from about one line high at the
        // horizon to five or six at the bottom.
        const bool stripe = (int(std::pow(depth + 0.02, 0.5) * 40) % 2) == 0;
        fill(p, 0, y, kWidth, 1, stripe ? QColor(40, 140, 50) : QColor(30, 120, 40));
        // The kerbs stick out by an eighth of half on both sides; the grey road drawn next hides
        // their middle.
        fill(p, centre - half - half / 8, y, half * 2 + half / 4, 1,
             stripe ? QColor(220, 30, 30) : QColor(240, 240, 240));
        fill(p, centre - half, y, half * 2, 1, QColor(90, 90, 95));
        // Skipping every other stripe turns the centre line into dashes. The + 2 keeps it visible
        // near the horizon, where half / 15 is 0.
        if (stripe) fill(p, centre - half / 30 - 1, y, half / 15 + 2, 1, QColor(240, 240, 240));
    }
    // The player's car from behind.
    fill(p, 104, 150, 48, 22, QColor(200, 20, 30));
    fill(p, 110, 140, 36, 12, QColor(170, 15, 25));
    fill(p, 114, 142, 28, 7, QColor(60, 80, 110));
    fill(p, 98, 166, 12, 14, QColor(20, 20, 20));
    fill(p, 146, 166, 12, 14, QColor(20, 20, 20));
    fill(p, 108, 156, 8, 4, QColor(255, 200, 60));
    fill(p, 140, 156, 8, 4, QColor(255, 200, 60));
    meter(p, 6, 6, 8, 10, QColor(255, 140, 0));
}

void catPanic(QPainter& p) {
    fill(p, 0, 0, kWidth, kHeight, QColor(255, 210, 225));
    for (int y = 8; y < kHeight; y += 24) {
        // Every second row starts 12 pixels further right, half the spacing, to stagger the dots.
        for (int x = (y / 24) % 2 ? 20 : 8; x < kWidth; x += 24)
            disc(p, x, y, 3, QColor(255, 235, 240));
    }
    const QColor furs[] = {QColor(250, 160, 60), QColor(90, 90, 90), QColor(250, 250, 250),
                           QColor(200, 150, 100), QColor(40, 40, 40)};
    fill(p, 46, 20, 164, 160, QColor(120, 70, 120));
    Lcg rng(11);
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 6; ++c) {
            // Whiskers reach 13 pixels to either side, so a spacing of 27 just keeps neighbouring
            // cats apart.
            const int x = 60 + c * 27, y = 38 + r * 31;
            const QColor fur = furs[rng.below(5)];
            // The ears come before the head, whose disc covers their inner corners.
            shape(p, {{x - 11, y - 3}, {x - 9, y - 15}, {x - 2, y - 8}}, fur);
            shape(p, {{x + 11, y - 3}, {x + 9, y - 15}, {x + 2, y - 8}}, fur);
            disc(p, x, y, 11, fur);
            // Dark eyes would vanish on dark fur. Of these furs only (40, 40, 40) is below 80; the
            // (90, 90, 90) grey keeps dark eyes.
            const QColor eye = fur.lightness() < 80 ? QColor(240, 220, 60) : QColor(20, 20, 20);
            fill(p, x - 5, y - 3, 3, 3, eye);
            fill(p, x + 3, y - 3, 3, 3, eye);
            fill(p, x - 1, y + 2, 3, 2, QColor(240, 110, 140));
            line(p, x - 13, y + 2, x - 6, y + 3, QColor(120, 120, 120));
            line(p, x + 6, y + 3, x + 13, y + 2, QColor(120, 120, 120));
        }
    }
    // The cursor around two cats about to swap.
    p.setPen(QPen(QColor(255, 255, 80), 2));
    // The last head left its fur colour as the brush, which would fill the frame and hide both
    // cats.
    p.setBrush(Qt::NoBrush);
    // Starts from the cat in column 2, row 2, centred at (114, 100), and spans two columns of 27.
    p.drawRect(60 + 2 * 27 - 14, 38 + 2 * 31 - 17, 54, 30);
}

void soccerPitch(QPainter& p) {
    for (int i = 0; i < 8; ++i)
        fill(p, 0, i * 24, kWidth, 24, i % 2 ? QColor(40, 150, 50) : QColor(50, 165, 60));
    const QColor white(245, 245, 245);
    // This pen and empty brush serve all the markings. The players' discs change both, so the
    // markings must be finished first.
    p.setPen(QPen(white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(8, 12, 240, 168);
    p.drawLine(128, 12, 128, 180);
    p.drawEllipse(QPoint(128, 96), 26, 26);
    p.drawRect(8, 56, 34, 80);
    p.drawRect(214, 56, 34, 80);
    fill(p, 2, 80, 6, 32, QColor(230, 230, 230));
    fill(p, 248, 80, 6, 32, QColor(230, 230, 230));
    auto player = [&](int x, int y, QColor shirt) {
        disc(p, x, y - 6, 3, QColor(240, 200, 160));
        fill(p, x - 3, y - 3, 7, 7, shirt);
        fill(p, x - 3, y + 4, 2, 4, QColor(20, 20, 20));
        fill(p, x + 2, y + 4, 2, 4, QColor(20, 20, 20));
    };
    // The first player of each side stands before its goal, at mirrored positions 30 and 226.
    for (auto [x, y] : {std::pair{30, 96}, {70, 50}, {80, 130}, {110, 90}, {150, 60}})
        player(x, y, QColor(220, 30, 40));
    for (auto [x, y] : {std::pair{226, 96}, {190, 70}, {176, 128}, {140, 104}, {100, 150}})
        player(x, y, QColor(30, 70, 220));
    disc(p, 120, 100, 3, white);
    fill(p, 119, 99, 2, 2, QColor(20, 20, 20));
    meter(p, 96, 184, 2, 3, QColor(220, 30, 40));
    meter(p, 140, 184, 1, 3, QColor(30, 70, 220));
}

void ninjaRoofs(QPainter& p) {
    bands(p, 0, 192, QColor(30, 10, 50), QColor(120, 40, 70), 12);
    disc(p, 170, 70, 44, QColor(230, 60, 40));
    // The smaller disc leaves a darker rim 6 pixels wide.
    disc(p, 170, 70, 38, QColor(245, 90, 50));
    const QColor black(12, 8, 16);
    // Rooftops: tiled eaves on three heights.
    shape(p, {{0, 192}, {0, 130}, {20, 116}, {96, 116}, {116, 130}, {116, 192}}, black);
    // The roofs overlap at their sides and share one colour, so they merge into a single
    // silhouette.
    shape(p, {{110, 192}, {110, 150}, {132, 138}, {210, 138}, {232, 150}, {232, 192}}, black);
    shape(p, {{200, 192}, {200, 120}, {218, 110}, {256, 110}, {256, 192}}, black);
    // Stops at x = 108, so the tile ends stay within the left roof, which is 116 wide.
    for (int x = 4; x < 116; x += 8) fill(p, x, 130, 4, 3, QColor(50, 30, 60));
    // The ninja leaping across, with a red scarf.
    disc(p, 128, 92, 6, black);
    shape(p, {{122, 98}, {136, 96}, {140, 112}, {124, 114}}, black);
    shape(p, {{136, 100}, {152, 94}, {154, 98}, {138, 104}}, black);
    shape(p, {{124, 112}, {110, 124}, {106, 120}, {120, 108}}, black);
    shape(p, {{136, 110}, {150, 122}, {146, 126}, {132, 114}}, black);
    shape(p, {{122, 90}, {100, 84}, {96, 90}, {104, 88}, {122, 94}}, QColor(220, 20, 30));
    // A throwing star on its way.
    shape(p,
          {{196, 100},
           {199, 106},
           {206, 108},
           {199, 110},
           {196, 116},
           {193, 110},
           {186, 108},
           {193, 106}},
          QColor(200, 200, 210));
    // The hub is centred on (196, 108), the middle of the star's four tips.
    fill(p, 195, 107, 3, 3, QColor(40, 40, 50));
}

}  // namespace demo::scenes
