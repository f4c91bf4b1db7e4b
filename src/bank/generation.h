// Generations of a bank's tables and lists: every change of one takes a number never
// given before in this process, so two tables with the same generation hold the same
// items (one is an unchanged copy of the other). A reader that kept a generation knows
// without comparing contents whether anything changed since.
#pragma once

#include <cstdint>

namespace sorcom {

// A number above every one this process has given out before.
uint64_t NextGeneration();

}  // namespace sorcom
