"""The synth's controls as properties: what Python sets, the tool (another program on
the same service) reads back, and the emulated synth takes every message as valid."""

import pytest

SETTINGS = [
    ("volume", 90, ["volume"], "volume"),
    ("reverb_preset", 4, ["reverb", "preset"], "preset"),
    ("chorus_preset", 7, ["chorus", "preset"], "preset"),
    ("daughterboard_reverb_preset", 3, ["daughterboard", "reverb", "preset"], "preset"),
    ("daughterboard_chorus_preset", 5, ["daughterboard", "chorus", "preset"], "preset"),
]


@pytest.mark.parametrize("name,value,command,field", SETTINGS)
def test_a_control_set_from_python_is_what_every_program_reads(sorcom_service, tool, name, value,
                                                               command, field):
    synth = sorcom_service.synths()[0]
    assert getattr(synth, name) != value
    setattr(synth, name, value)
    assert getattr(synth, name) == value
    assert tool(*command)[field] == value


def test_tuning_per_channel_and_for_all(sorcom_service, tool):
    synth = sorcom_service.synths()[0]
    synth.tuning[3] = -50
    assert [synth.tuning[c] for c in (2, 3, 4)] == [0, -50, 0]
    assert tool("tuning", "-c", "4") == [{"channel": 4, "cents": -50}]
    synth.tuning.set_all(25)
    assert list(synth.tuning) == [25] * 16
    assert [e["cents"] for e in tool("tuning", "-c", "all")] == [25] * 16


def test_levels_effects_and_program_changes_reach_the_synth(sorcom):
    synth = sorcom.synths()[0]
    synth.set_reverb_level(40)
    synth.set_chorus_level(100, channel=9)
    synth.set_daughterboard_reverb_level(10)
    synth.set_daughterboard_chorus_level(20)
    for preset in range(9):
        synth.set_daughterboard_fx_preset(preset)
    synth.program_change(130, channel=9)
    synth.program_change(16383)
    # The fixture fails the test when the emulated synth refused any of these messages.
    assert sorcom.emulator.violation_count() == 0
