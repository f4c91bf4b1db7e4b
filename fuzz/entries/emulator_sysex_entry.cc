// The emulator's SysEx reassembly and command handling on arbitrary wire bytes. The
// first input byte seeds how the rest is cut into transmissions. What must hold: the
// reassembly gives the same messages however the bytes are cut; every message it gives
// starts with F0, and a complete one ends with F7; the synth, fed the same transmissions
// on its main port (with a few channel messages in between), answers only well-formed
// reply frames whose data bytes are 7-bit, and counts what the protocol does not allow
// as violations (expected here, so they are claimed).
#include <algorithm>
#include <memory>
#include <vector>

#include "emulator/synth.h"
#include "emulator/sysex_stream.h"
#include "emulator/violation_record.h"
#include "fuzz/entries/fuzz_entries.h"

namespace sorcom::fuzz {
namespace {

// Transmission lengths from a small generator seeded by the first byte: 1 to 64 bytes.
std::vector<size_t> Cuts(uint8_t seed, size_t size) {
  std::vector<size_t> cuts;
  uint32_t state = seed * 2654435761u + 1;
  for (size_t at = 0; at < size;) {
    state = state * 1103515245u + 12345u;
    const size_t n = std::min<size_t>(size - at, 1 + ((state >> 16) % 64));
    cuts.push_back(n);
    at += n;
  }
  return cuts;
}

std::vector<sorcom_emu::ParsedMessage> Parse(bool downloads, const uint8_t* data,
                                             const std::vector<size_t>& cuts) {
  // A small record of each stream, so long streams are cut in their record too.
  sorcom_emu::SysexStream stream(downloads, 64);
  std::vector<sorcom_emu::ParsedMessage> out;
  size_t at = 0;
  for (size_t n : cuts) {
    stream.Feed(data + at, n, &out);
    at += n;
  }
  return out;
}

bool SameMessages(const std::vector<sorcom_emu::ParsedMessage>& a,
                  const std::vector<sorcom_emu::ParsedMessage>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].bytes != b[i].bytes || a[i].complete != b[i].complete || a[i].size != b[i].size) {
      return false;
    }
  }
  return true;
}

}  // namespace

int FuzzEmulatorSysex(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t seed = data[0];
  const uint8_t* wire = data + 1;
  const size_t wire_size = size - 1;
  const std::vector<size_t> cuts = Cuts(seed, wire_size);

  for (bool downloads : {false, true}) {
    const auto whole = Parse(downloads, wire, {wire_size});
    const auto cut = Parse(downloads, wire, cuts);
    FuzzCheck(SameMessages(whole, cut), "reassembly does not depend on the cuts");
    for (const auto& m : whole) {
      FuzzCheck(!m.bytes.empty() && m.bytes.front() == 0xF0, "a message starts with F0");
      FuzzCheck(!m.complete || m.bytes.back() == 0xF7, "a complete message ends with F7");
    }
  }

  auto owned = std::make_unique<sorcom_emu::Synth>();
  sorcom_emu::Synth& synth = *owned;
  std::vector<std::vector<uint8_t>> replies;
  synth.SetReplySink(
      [&replies](std::vector<uint8_t> reply) { replies.push_back(std::move(reply)); });
  size_t at = 0;
  for (size_t i = 0; i < cuts.size(); ++i) {
    synth.ReceiveLong(sorcom_emu::Port::kMain, wire + at, cuts[i]);
    if ((seed & 1) != 0 && cuts[i] >= 3) {
      // A channel message made of the transmission's first bytes.
      const uint32_t message = wire[at] | (wire[at + 1] << 8) | (wire[at + 2] << 16);
      synth.ReceiveShort(sorcom_emu::Port::kMain, message | 0x80);
    }
    if ((seed & 2) != 0) synth.ReceiveLong(sorcom_emu::Port::kDaughter, wire + at, cuts[i]);
    at += cuts[i];
  }
  for (const auto& r : replies) {
    FuzzCheck(r.size() >= 6 && r[0] == 0xF0 && r[1] == 0x07 && r[2] == 0x21 && r[3] == 0x01 &&
                  r.back() == 0xF7,
              "a reply is one F0 07 21 01 .. F7 frame");
    for (size_t i = 1; i + 1 < r.size(); ++i) FuzzCheck(r[i] < 0x80, "reply bytes are 7-bit");
  }
  (void)synth.Log();
  (void)synth.DaughterSysex();
  // The bytes are arbitrary on purpose: the violations the synth counted (also the one a
  // message left unfinished counts when the synth goes) are expected here.
  const uint64_t serial = synth.serial();
  owned.reset();
  sorcom_emu::ClaimViolations(serial);
  return 0;
}

}  // namespace sorcom::fuzz
