// Which replies answer which requests. Requests and replies are built with the emulator's
// own framing and packing, so a fault in the library's packing cannot hide here.
#include "synth/reply_match.h"

#include <gtest/gtest.h>

#include <vector>

#include "emulator/reply.h"

namespace sorcom {
namespace {

using Bytes = std::vector<uint8_t>;

// A zero-filled record of `size` bytes with the kind at byte 0 and the number at 2-3.
Bytes ItemMarks(uint8_t kind, uint16_t number, size_t size) {
  Bytes r(size, 0);
  r[0] = kind;
  r[2] = static_cast<uint8_t>(number);
  r[3] = static_cast<uint8_t>(number >> 8);
  return r;
}

// Requests and replies share the frame F0 07 21 01 <command> <packed> F7.
Bytes Frame(uint8_t command, const Bytes& record) {
  return sorcom_emu::ReplyFrame(command, record);
}

Bytes Cut(Bytes frame, size_t size) {
  frame.resize(size);
  return frame;
}

TEST(ReplyMatch, AReplyAnswersOnlyTheRequestItsCommandAndItemMatch) {
  const Bytes version = Frame(10, {});
  const Bytes query_keymap = Frame(1, ItemMarks(1, 140, 24));
  const Bytes get_program = Frame(2, ItemMarks(3, 7, 28));
  const Bytes query_header = Frame(1, ItemMarks(5, 3, 22));
  const Bytes no_item = Frame(1, Bytes(22, 0));
  struct Case {
    const char* what;
    Bytes request;
    Bytes reply;
    bool answers;
  };
  const Case cases[] = {
      {"version reply", version, Frame(10, {1, 2, 3, 4, 5, 6}), true},
      {"configuration reply to the version", version, Frame(11, Bytes(8, 1)), false},
      {"the queried keymap", query_keymap, Frame(1, ItemMarks(1, 140, 22)), true},
      {"the next keymap", query_keymap, Frame(1, ItemMarks(1, 141, 22)), false},
      {"a program of that number", query_keymap, Frame(1, ItemMarks(3, 140, 22)), false},
      {"number differing in its high byte", query_keymap, Frame(1, ItemMarks(1, 140 + 256, 22)),
       false},
      {"no item: names none", query_keymap, no_item, true},
      {"cut before the number: the command fails it", query_keymap, Cut(no_item, 8), true},
      {"no command byte", query_keymap, Bytes{0xF0, 0xF7}, false},
      {"the fetched program", get_program, Frame(2, ItemMarks(3, 7, 60)), true},
      {"another program", get_program, Frame(2, ItemMarks(3, 8, 60)), false},
      {"a query's reply naming the program", get_program, Frame(1, ItemMarks(3, 7, 22)), false},
      {"a report's reply to a get", get_program, Frame(12, Bytes(8, 0)), false},
      {"header of an alias", query_header, Frame(1, ItemMarks(5, 3, 22)), true},
      {"not our frame: anything answers", Bytes{0xF0, 0x00, 0x01, 0x03, 0x00, 0xF7},
       Frame(12, Bytes(8, 0)), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnswersRequest(c.request, c.reply), c.answers) << c.what;
    const ReplyMatch match = ReplyMatchFor(c.request);
    EXPECT_EQ(!match.answers || match.answers(c.reply), c.answers) << c.what << " (match)";
  }
  // Every frame may take a reply that does not say which request it answers: a "no item"
  // of the item commands, any reply of a report. Only what is no frame of ours is not.
  EXPECT_TRUE(ReplyMatchFor(query_keymap).ambiguous);
  EXPECT_TRUE(ReplyMatchFor(get_program).ambiguous);
  EXPECT_TRUE(ReplyMatchFor(version).ambiguous);
  EXPECT_FALSE(ReplyMatchFor(Bytes{0xF0, 0x00, 0x01, 0x03, 0x00, 0xF7}).ambiguous);
}

TEST(ReplyMatch, TheMatchKeepsItsOwnCopyOfTheRequest) {
  Bytes request = Frame(1, ItemMarks(1, 140, 24));
  const ReplyMatch match = ReplyMatchFor(request);
  request = Frame(10, {});  // the transmit buffer is reused while the reply is awaited
  EXPECT_TRUE(match.answers(Frame(1, ItemMarks(1, 140, 22))));
  EXPECT_FALSE(match.answers(Frame(10, {1, 2, 3, 4, 5, 6})));
}

}  // namespace
}  // namespace sorcom
