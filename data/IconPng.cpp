// Draws the application's SVG icon as PNG files for the hicolor icon theme, at
// build time:
//   tarvix_icon_png ICON.svg OUTDIR SIZE...
// writes OUTDIR/SIZExSIZE/apps/tarvixlauncher.png for each SIZE. Qt's SVG image
// plugin (libqt6svg6) draws it; no display is needed.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: tarvix_icon_png ICON.svg OUTDIR SIZE...\n");
        return 2;
    }
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool number = false;
        const int size = args[i].toInt(&number);
        if (!number || size <= 0) {
            std::fprintf(stderr, "tarvix_icon_png: not a size: %s\n", qPrintable(args[i]));
            return 2;
        }
        QImageReader reader(args[1], "svg");
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "tarvix_icon_png: cannot draw %s: %s\n", qPrintable(args[1]),
                         qPrintable(reader.errorString()));
            return 1;
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(size);
        const QString file = dir + QStringLiteral("/tarvixlauncher.png");
        if (!QDir().mkpath(dir) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "tarvix_icon_png: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
