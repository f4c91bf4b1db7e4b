// The host function that tells a silent synth from one that answered: the count of this
// thread's exchanges with synths that went unanswered.
#include "api/export_guard.h"
#include "api/local_exports.h"
#include "sorcom/host.h"
#include "synth/transact.h"

using sorcom::CSorcomApp;
using sorcom::api::Guarded;

namespace sorcom::local {

int64_t SorcomGetUnansweredExchanges(void) {
  return Guarded<int64_t>(
      -1, [](CSorcomApp&) { return static_cast<int64_t>(sorcom::UnansweredExchanges()); });
}

}  // namespace sorcom::local
