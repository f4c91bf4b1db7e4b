// The synth's reply frames, and what a faulty synth makes of them.
// A reply is F0 07 21 01 <command> <payload packed 7-bit> F7.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace sorcom_emu {

// A fault the synth can be given, for the tests of a library that must survive it.
enum class Fault {
  kNone,
  kSilent,        // never replies
  kRefusePuts,    // put item and put alias are refused (the send fails), nothing stored
  kShortReply,    // replies are cut to about half their length, without F7
  kGarbledReply,  // replies scrambled: wrong command byte, data bytes with the high bit set,
                  // still framed F0 .. F7
};

std::vector<uint8_t> ReplyFrame(uint8_t command, const std::vector<uint8_t>& payload);

// The reply as the faulty synth sends it; nothing for a silent one. Faults that do not
// touch replies leave the frame as it is.
std::optional<std::vector<uint8_t>> ShapeReply(Fault fault, std::vector<uint8_t> frame);

}  // namespace sorcom_emu
