// The banks' fingerprint (see fingerprint.h).
#include "fingerprint.h"

#include <vector>

#include "bank_ref.h"
#include "item_kinds.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool::core {

uint64_t BankFingerprint() {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  std::vector<uint8_t> buffer;
  auto names = [&](Kind kind, const BankRef& b) {
    const KindOps& k = Ops(kind);
    const int16_t count = k.count[Side(b)](b.index);
    mix(static_cast<uint16_t>(count));
    if (count <= 0) return;
    // Room for every slot of the kind, whatever the count said a moment ago.
    buffer.assign(kEntrySize * static_cast<size_t>(k.numbers), 0);
    const int16_t got = k.names[Side(b)](b.index, buffer.data());
    const size_t entries = got < 0 ? 0 : static_cast<size_t>(got < k.numbers ? got : k.numbers);
    for (size_t i = 0; i < kEntrySize * entries; ++i) mix(buffer[i]);
  };
  const unsigned synths = SORCOMGETSORVELLOSYNTHCOUNT();
  mix(synths);
  for (unsigned s = 0; s < synths; ++s) {
    const auto i = static_cast<int16_t>(s);
    for (const Kind kind : {Kind::kPrograms, Kind::kKeymaps, Kind::kHeaders})
      names(kind, BankRef::Synth(i));
    mix(static_cast<uint16_t>(SORCOMISSYNTHBANKDIRTY(i)));
    mix(static_cast<uint16_t>(SORCOMGETSYNTHVOLUME(i)));
    mix(static_cast<uint16_t>(SORCOMGETREVERBPRESET(i)));
    mix(static_cast<uint16_t>(SORCOMGETCHORUSPRESET(i)));
    mix(static_cast<uint16_t>(SORCOMGETDAUGHTERBOARDREVERBPRESET(i)));
    mix(static_cast<uint16_t>(SORCOMGETDAUGHTERBOARDCHORUSPRESET(i)));
    mix(static_cast<uint16_t>(SORCOMGETTUNING(i, 0)));
  }
  for (const Kind kind : {Kind::kPrograms, Kind::kKeymaps, Kind::kHeaders})
    names(kind, BankRef::Scratch());
  mix(static_cast<uint16_t>(SORCOMISSCRATCHBANKDIRTY(kScratchBank)));
  return h;
}

}  // namespace sorcom_tool::core
