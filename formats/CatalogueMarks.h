#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Files.h"
#include "text/Text.h"

namespace formats::catalogue {

// Where records start in one version of a catalogue, taken while a reader went
// through it: a later reader of that same version begins at the nearest mark
// before the record it wants, rather than passing over every record before.
// A few kilobytes for a million records. Marks hold only for the version they
// were taken in (`state`); a reader of any other version ignores them.
struct Marks {
    static constexpr std::size_t kEvery = 1024;
    platform::files::FileState state;  // the version they were taken in
    text::Encoding encoding = text::Encoding::kCp932;
    bool utf8Bom = false;
    // starts[k]: the file offset at which record (k + 1) * kEvery is read from.
    // None for UTF-16, which is read through a conversion.
    std::vector<std::uint64_t> starts;
};

}  // namespace formats::catalogue
