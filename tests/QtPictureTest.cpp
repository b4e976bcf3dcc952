/*
 * Saves a generated image in several formats, then checks that the picture loader accepts BMP and
 * JPEG by content and returns null for other input. It has its own main because the home directory
 * and Qt platform must be set before the application object exists.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include "platform/qt/QtPicture.h"
#include "tests/support/TestSupport.h"

using testsupport::TempDir;

namespace {

QImage sample() {
    // Unequal sides, so a loader that swapped width and height would fail.
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 10));
    return image;
}

TEST(QtPicture, LoadsBmpAndJpeg) {
    TempDir dir;
    ASSERT_TRUE(sample().save(QString::fromStdString(dir.file("a.bmp")), "BMP"));
    ASSERT_TRUE(sample().save(QString::fromStdString(dir.file("b.jpg")), "JPEG"));
    // Named for the other format: the content decides.
    ASSERT_TRUE(sample().save(QString::fromStdString(dir.file("c.bmp")), "JPEG"));
    const platform::qt::QtPictureLoader loader;
    for (const char* name : {"a.bmp", "b.jpg", "c.bmp"}) {
        const auto picture = loader.load(dir.file(name));
        // Stops the test here, since the next lines dereference the pointer.
        ASSERT_NE(picture, nullptr) << name;
        EXPECT_EQ(picture->width(), 32);
        EXPECT_EQ(picture->height(), 24);
    }
}

TEST(QtPicture, RefusesWhatIsNoBmpOrJpeg) {
    TempDir dir;
    // A valid image, so null here means the format was refused, not that decoding failed.
    ASSERT_TRUE(sample().save(QString::fromStdString(dir.file("p.bmp")), "PNG"));
    // The length is explicit because the text holds a zero byte: without it the string would end
    // after 3 bytes, not 11.
    testsupport::writeFile(dir.file("junk.bmp"), std::string("BM\x10\x00garbage", 11));
    testsupport::writeFile(dir.file("empty.jpg"), "");
    const platform::qt::QtPictureLoader loader;
    for (const char* name : {"p.bmp", "junk.bmp", "empty.jpg", "missing.bmp"}) {
        EXPECT_EQ(loader.load(dir.file(name)), nullptr) << name;
    }
    EXPECT_EQ(loader.load(dir.path()), nullptr);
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
