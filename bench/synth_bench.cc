// One query exchange as the library makes it: QueryItem builds the frame in the synth's
// transmit buffer, Transact hands it to the transport, the emulated synth answers on the
// virtual input, and the item header is unpacked from the receive buffer. Compare with
// BM_QueryExchange (the transport alone) and BM_ThreadHandOff (the floor).
#include <benchmark/benchmark.h>

#include "frame/app.h"
#include "platform/posix_platform.h"
#include "synth/commands.h"
#include "synth/discovery.h"
#include "synth/synth.h"

namespace sorcom {
namespace {

void BM_QueryItemThroughTransact(benchmark::State& state) {
  PosixPlatform platform(
      PosixPlatform::Options{"/tmp/sorcom-bench-none", "/tmp/sorcom-bench-none"});
  CSorcomApp app(platform);
  app.InitInstance();
  TaskGuard guard(app.lock());
  FindSynths(app);
  CSynth* synth = app.Synth(0);
  if (synth == nullptr) {
    state.SkipWithError("the default virtual synth was not found");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(QueryItem(*synth, 3, 1));
  }
}
BENCHMARK(BM_QueryItemThroughTransact)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace sorcom
