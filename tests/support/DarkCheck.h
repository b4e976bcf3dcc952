#pragma once

// Whether a window's text shows on a dark palette: each label with text, drawn
// onto the palette's background, must be light text on it.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <string>

namespace guitest {

inline void expectLabelsLightOn(QWidget* window, const QColor& background) {
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text().trimmed().isEmpty()) continue;
        const std::string name =
            window->objectName().toStdString() + "/" + label->objectName().toStdString();
        QImage shot(label->size(), QImage::Format_RGB32);
        shot.fill(background);
        label->render(&shot);
        // Text antialiased onto the background lies between the two colours:
        // nothing darker than the background, and some of it light.
        int darker = 0;
        int light = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const int v = shot.pixelColor(x, y).value();
                if (v < background.value()) ++darker;
                if (v > 200) ++light;
            }
        }
        EXPECT_EQ(darker, 0) << name;
        EXPECT_GT(light, 0) << name;
    }
}

}  // namespace guitest
