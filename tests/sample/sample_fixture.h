// A library instance with one scanned emulated synth (index 0, emulator id `emu_id`), a
// recording owner window, a record of every hand-off to the transport (length and mode)
// and helpers to read what reached the synth: its log, its sample memory, and the status
// texts and progress values the owner window was sent.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bank/bank.h"
#include "bank/item_record.h"
#include "base/coding.h"
#include "frame/notify.h"
#include "platform/task_lock.h"
#include "support/frame_fixture.h"
#include "support/wav_fixtures.h"
#include "synth/synth_fixture.h"

namespace sorcom::testing {

// An item record of `kind` with `data_length` bytes of data made from `seed`.
inline std::vector<uint8_t> Item(uint8_t kind, uint16_t number, size_t data_length, uint8_t seed,
                                 const char* name) {
  std::vector<uint8_t> data(data_length);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(seed + 3 * i);
  return MakeItemRecord(kind, number, name, data);
}
// Stores an item record in the slot of its own kind and number.
inline void PutRecord(CBank& bank, const std::vector<uint8_t>& record) {
  const uint16_t number = DecodeFixed16(record.data() + kItemNumberOffset);
  SlotTable& table = record[0] == kItemKindKeymap         ? bank.keymaps()
                     : record[0] == kItemKindSampleHeader ? bank.sample_headers()
                                                          : bank.programs();
  ASSERT_TRUE(table.StoreCopy(number, record.data(), record.size()));
}

class SampleFixture : public SynthFixture {
 protected:
  SampleFixture() : window(platform) {
    emu_id = AddSynth("1");
    Scan();
    TaskGuard guard(app->lock());
    app->SetOwner(1, window.handle());
    synth(0).m_exchangeObserver = [this](const CSynth::Exchange& x) { exchanges.push_back(x); };
    progress_message = platform.RegisterWindowMessage(kProgressMessageName);
    update_ram_message = platform.RegisterWindowMessage(kUpdateRamMessageName);
    emu(emu_id).ClearLog();
  }
  ~SampleFixture() override { synth(0).m_exchangeObserver = nullptr; }

  std::vector<std::string> StatusTexts() const {
    std::vector<std::string> out;
    for (const auto& m : window.messages)
      if (m.message == window.status_message) out.push_back(m.text);
    return out;
  }
  std::vector<int> Progress() const {
    std::vector<int> out;
    for (const auto& m : window.messages)
      if (m.message == progress_message) out.push_back(static_cast<int16_t>(m.wparam));
    return out;
  }
  std::vector<uint32_t> SentLengths() const {
    std::vector<uint32_t> out;
    for (const auto& x : exchanges) out.push_back(x.length);
    return out;
  }
  // No message reached the synth cut off or refused.
  void ExpectNothingDiscarded() {
    for (const auto& m : emu(emu_id).Log()) EXPECT_FALSE(m.discarded);
  }
  std::string Wav(const std::string& name) const { return dir.File(name); }

  int emu_id = 0;
  RecordingWindow window;
  uint16_t progress_message = 0;
  uint16_t update_ram_message = 0;
  std::vector<CSynth::Exchange> exchanges;
};

}  // namespace sorcom::testing
