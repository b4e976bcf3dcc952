/*
 * Each call builds a new QIcon from a Qt resource path.
 */
#include "ui/AppIcon.h"

QIcon applicationIcon() { return QIcon(QStringLiteral(":/icons/tarvixlauncher.svg")); }
