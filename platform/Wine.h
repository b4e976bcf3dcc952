#pragma once

#include <string>
#include <vector>

// Starting a Windows program through Wine: how to tell one, the locale Wine runs
// in, and the Windows form of the paths it is given.
//
// Wine turns the bytes of its arguments into text by the character set of its
// locale, and hands a program its command line both as UTF-16 (GetCommandLineW)
// and in the program's ANSI code page (GetCommandLineA, and main's argv), which
// it also takes from the locale: 932 for a Japanese locale, 1252 for C.UTF-8 and
// most others. A Japanese program written for the ANSI code page, as the
// emulator is, then gets "?" for every Japanese character of a path; under the C
// locale no program gets them. So Wine runs in a Japanese UTF-8 locale, which
// the emulator's own texts need as well, and a path that code page cannot hold
// is given in its short form, which is ASCII.
namespace platform::wine {

enum class ExeForm {
    kNotWindows,  // does not start with "MZ", or cannot be read
    kWindows,     // "MZ" and at least the 64-byte header every such program has
    kTooShort,    // "MZ" and nothing that could be a program
};

ExeForm examine(const std::string& path);

inline constexpr char kJapaneseLocale[] = "ja_JP.UTF-8";

// Which long paths a program started by Wine gets whole whatever command line it
// reads.
enum class PathFit {
    Cp932,  // UTF-8 text that code page 932 holds: Wine runs in a Japanese locale
    Ascii,  // ASCII only: the ANSI code page is not known to hold more
};

struct Locale {
    std::string lcAll;  // LC_ALL for wine and winepath; empty: the launcher's settings stay
    PathFit fit = PathFit::Ascii;
};

// The locale for Wine, from the launcher's LC_ALL, LC_CTYPE and LANG: the
// launcher's own when it is a Japanese UTF-8 locale this machine has, else
// `japanese` when the machine has it, else the launcher's own when it is a UTF-8
// locale the machine has, else C.UTF-8.
Locale chooseLocale(const std::string& japanese = kJapaneseLocale);

// The launcher's environment, with LC_ALL set to `lcAll` unless that is empty.
std::vector<std::string> environment(const std::string& lcAll);

// Whether the ANSI code page of `fit` holds the text of `path` (bytes as Wine
// reads them in a UTF-8 locale) so that it converts back to the same text.
bool holds(PathFit fit, const std::string& path);

// `path` made absolute against the current directory ("./" and "//" dropped).
std::string absolutePath(const std::string& path);

// The drive Wine maps to the Linux root: "/roms/a b.zip" is "Z:\roms\a b.zip".
std::string zDrivePath(const std::string& absolute);

// The Windows forms of `paths`, each made absolute first: what `winepath -w`
// (found on PATH, run in `locale`) answers, or by the Z: drive rule when there is
// no winepath, or it fails, or it takes longer than `timeoutMs` (it may set up
// Wine's directory on its first run). A form that `locale.fit` does not hold is
// replaced by what `winepath -s` answers for it, when that is held: a file that
// does not exist has no short form and keeps its long one.
std::vector<std::string> windowsPaths(const std::vector<std::string>& paths, const Locale& locale,
                                      int timeoutMs = 10000);

}  // namespace platform::wine
