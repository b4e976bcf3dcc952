#include "platform/qt/QtFonts.h"

#include <QStringList>

namespace platform::qt {

QFont japaneseFont(qreal points) {
    QFont font;
    // IPAPGothic before IPAGothic: the Windows face is proportional, and with
    // the fixed-width IPAGothic captions such as "Tarvixディレクトリ" no longer
    // fit the widths the windows give them.
    font.setFamilies({QStringLiteral("MS UI Gothic"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("IPAGothic"), QStringLiteral("VL PGothic"),
                      QStringLiteral("VL Gothic"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("TakaoGothic")});
    // Anything else still gets a sans face; font fallback then picks one with
    // the Japanese glyphs.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    return font;
}

}  // namespace platform::qt
