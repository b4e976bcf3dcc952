#pragma once

#include <QFont>

namespace platform::qt {

// The windows' font at `points` (9 or 11.25): the Windows UI Gothic face where
// it exists, else the IPA Gothic faces (proportional first, as the Windows face
// is), else any Japanese sans.
QFont japaneseFont(qreal points);

}  // namespace platform::qt
