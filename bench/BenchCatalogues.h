#pragma once

#include <string>

// The catalogues the benchmarks read, written once per process in a temporary
// directory that goes with it. Two kinds of names:
//  - kMixed: two to four Japanese words (kana, kanji, some with 0x5C trail
//    bytes), one name in eight ASCII;
//  - kLong: 10 to 30 Japanese characters, every one a double-byte character.
// Records are in the form appendRecord writes; the last game of each file has
// a picture (a small BMP) in bmpDir(), so selecting it takes the whole path.
namespace bench {

enum class Names { kMixed, kLong };

const char* namesLabel(Names names);  // "mixed" or "long"
std::string romName(int i);
// The name of the last of `records` records, in UTF-8.
std::string lastName(int records, Names names);

// The least any reader must do with a catalogue: the whole file read and its
// lines counted (aborts unless there are `records`). The baseline of the
// refresh and the selection.
void readFloor(const std::string& path, int records);

class Catalogues {
public:
    static Catalogues& get();
    // Written on first use: `records` records of `names` (0 gives an empty file).
    std::string path(int records, Names names);
    std::string bmpDir() const { return m_dir + "/bmp"; }
    // Writes `file` as a settings file that names bmpDir() as the image
    // directory: a selection reads it for the picture.
    void writeSettings(const std::string& file) const;
    // Such a settings file in dir(), written on first use.
    std::string settingsFile();
    const std::string& dir() const { return m_dir; }
    ~Catalogues();

private:
    Catalogues();
    std::string m_dir;
};

}  // namespace bench
