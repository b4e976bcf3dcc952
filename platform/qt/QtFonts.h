#pragma once

#include <QFont>

namespace platform {

// The windows' font at `points` (9 or 11.25): the Windows Gothic face where it
// exists, else IPAGothic, which has the same metrics, else any Japanese sans.
QFont japaneseFont(qreal points);

}  // namespace platform
