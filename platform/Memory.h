#pragma once

#include <cstddef>

namespace platform {

// Asks the system to back the 2 MiB-aligned part of a large block (4 MiB or
// more) with huge pages: a million names are then written after a few dozen
// page faults rather than several thousand, which on this kind of machine is
// most of the cost of filling fresh memory. A hint; where it is refused,
// nothing changes.
void adviseLargeBlock(void* block, std::size_t bytes);

}  // namespace platform
