#include "platform/qt/QtFonts.h"

#include <QStringList>

namespace platform {

QFont japaneseFont(qreal points) {
    QFont font;
    font.setFamilies({QStringLiteral("MS UI Gothic"), QStringLiteral("IPAGothic"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("VL Gothic"),
                      QStringLiteral("Noto Sans CJK JP"), QStringLiteral("TakaoGothic")});
    // Anything else still gets a sans face; font fallback then picks one with
    // the Japanese glyphs.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    return font;
}

}  // namespace platform
