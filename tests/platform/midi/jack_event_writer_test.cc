// The JACK writer's limits as the port-name mapping and sorcom-synth take them: the
// "EVENT, PERIOD" text, and which [JACK Limits] entry a port falls under. (The writer
// itself runs in a process callback; the real-port tests watch it on a JACK server.)
#include "platform/midi/jack_event_writer.h"

#include <gtest/gtest.h>

#include "platform/midi/midi_port_map.h"

namespace sorcom {
namespace {

TEST(JackLimits, TextGivesBytesPerEventAndPerPeriod) {
  struct Case {
    const char* text;
    std::optional<JackLimits> limits;
  };
  const Case cases[] = {
      {"4, 64", JackLimits{4, 64}}, {" 4,64 ", JackLimits{4, 64}},  {"512", JackLimits{512, 0}},
      {"0,0", JackLimits{0, 0}},    {"0, 100", JackLimits{0, 100}}, {"", std::nullopt},
      {"four, 64", std::nullopt},   {"4,", std::nullopt},           {"4, 64, 2", std::nullopt},
      {"-4, 64", std::nullopt},     {"4 64", std::nullopt},         {"9999999999, 1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseJackLimits(c.text), c.limits);
  }
}

TEST(JackLimits, AFullPortNameComesBeforeItsClientAndCaseDoesNotCount) {
  const MidiPortMap map = ParseMidiPortMap(
      "[jack limits]\nremote = 4, 64\nREMOTE:midi_to_slave_2 = 0, 200\n[Port Names]\nx = y\n");
  EXPECT_EQ(map.JackLimitsOf({"remote:midi_to_slave_1", "remote"}), "4, 64");
  EXPECT_EQ(map.JackLimitsOf({"remote:midi_to_slave_2", "remote"}), "0, 200");
  EXPECT_EQ(map.JackLimitsOf({"system:midi_playback_1", "system"}), std::nullopt);
  EXPECT_EQ(map.renames.size(), 1u);
}

}  // namespace
}  // namespace sorcom
