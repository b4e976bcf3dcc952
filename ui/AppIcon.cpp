#include "ui/AppIcon.h"

namespace ui {

QIcon applicationIcon() { return QIcon(QStringLiteral(":/icons/tarvixlauncher.svg")); }

}  // namespace ui
