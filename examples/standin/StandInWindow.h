#pragma once

#include <QDialog>
#include <QStringList>

namespace standin {

// Shows what the emulator was started with: the ROM path and whether it names a
// ZIP archive, the switches with the setting each stands for, the working
// directory and every argument as it came.
class StandInWindow final : public QDialog {
public:
    StandInWindow(const QStringList& arguments, const QString& workingDir);
};

}  // namespace standin
