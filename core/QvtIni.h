#pragma once

// The settings file as the launcher uses it: its name, its one section, its
// keys and the launch switches. The Windows side reads and writes the same
// file, so every text here is part of the file's format.
namespace core::ini {

inline constexpr const char* kFileName = "QVT.ini";
inline constexpr const char* kSection = "Tarvix";

// The three directories ("Directry" is how the file spells it).
inline constexpr const char* kTarvixDir = "TarvixDirectry";  // the emulator's
inline constexpr const char* kRomDir = "RomDirectry";        // the ROM archives'
inline constexpr const char* kBmpDir = "BMPDirectry";        // the preview pictures'

// A switch's two values; anything else is neither.
inline constexpr const char* kOn = "On";
inline constexpr const char* kOff = "Off";

// A launch switch: a key of the section that adds one argument to the
// emulator's command, and the settings window's check box that edits it.
struct Switch {
    const char* key;
    const char* onWhen;    // the value that adds the argument
    const char* argument;  // what the emulator gets, as an argument of its own
    const char* checkBox;  // the settings window's check box, by its control name
    const char* caption;   // that check box's caption
};

// In the order the arguments follow the ROM path and a fresh file lists the
// keys (after the three directories). Analyse works the other way round: its
// argument turns the emulator's code analysis off.
inline constexpr Switch kSwitches[] = {
    {"VSync", kOn, "-v", "Check1", "VSyncを有効に"},
    {"VGA", kOn, "-vga", "Check2", "VGA解像度"},
    {"Joy", kOn, "-j", "Check3", "ジョイパッド使用"},
    {"ModeX", kOn, "-modex", "Check4", "ModeXで起動"},
    {"Analyse", kOff, "-noanalyse", "Check5", "コードを分析する"},
};

}  // namespace core::ini
