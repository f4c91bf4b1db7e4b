// One synth on virtual devices with its emulated synth, for the tests of the item
// operations: the library lock is held as an export would hold it, the emulator has
// room for everything, and the helpers read what reached it (main-port SysEx messages,
// their command bytes and request records), the synth's "Dirty" key and a bank slot.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bank/slot_table.h"
#include "synth/pack7.h"
#include "synth_fixture.h"

namespace sorcom::testing {

class ItemFixture : public SynthFixture {
 protected:
  void SetUp() override {
    emu_id = AddSynth("1");
    Scan();
    ASSERT_NE(app->Synth(0), nullptr);
    s = &synth(0);
    e = &emu(emu_id);
    e->set_memory_sizes(200000, 200000);
    e->ClearLog();
    guard = std::make_unique<TaskGuard>(app->lock());
  }
  void TearDown() override { guard.reset(); }

  std::vector<sorcom_emu::LoggedMessage> Main() const {
    std::vector<sorcom_emu::LoggedMessage> out;
    for (auto& m : e->Log()) {
      if (m.port == sorcom_emu::Port::kMain && !m.is_short) out.push_back(m);
    }
    return out;
  }
  std::vector<uint8_t> Commands() const {
    std::vector<uint8_t> out;
    for (auto& m : Main()) out.push_back(m.bytes.at(4));
    return out;
  }
  // The request record of a logged frame, `size` bytes unpacked.
  static std::vector<uint8_t> Request(const sorcom_emu::LoggedMessage& m, size_t size) {
    std::vector<uint8_t> out(size);
    Unpack7(m.bytes.data() + 5, out.data(), static_cast<uint16_t>(m.bytes.size() - 6),
            static_cast<uint16_t>(size));
    return out;
  }
  std::string Dirty() { return Ini("Sorcom", "Sorvello 1 Dirty"); }
  static std::vector<uint8_t> Stored(const SlotTable& table, int slot) {
    const uint8_t* b = table.BlockOf(slot);
    return b ? std::vector<uint8_t>(b, b + table.SizeOf(slot)) : std::vector<uint8_t>{};
  }

  int emu_id = -1;
  CSynth* s = nullptr;
  sorcom_emu::Synth* e = nullptr;
  std::unique_ptr<TaskGuard> guard;
};

}  // namespace sorcom::testing
