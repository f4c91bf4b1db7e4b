// See generation.h.
#include "bank/generation.h"

#include <atomic>

namespace sorcom {

uint64_t NextGeneration() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace sorcom
