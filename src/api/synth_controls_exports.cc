// The synth controls: volume, tuning, program change, effect levels and presets of the
// synth and its daughterboard, and the audition routing. Each export checks the synth
// index (a bad one does nothing and answers 0), takes the busy flag after its bounded
// wait (setters and the volume and tuning getters), waits only (the preset getters) or
// leaves the flag alone (audition), and calls in.
#include "api/export_guard.h"
#include "api/local_exports.h"
#include "sorcom/sorcom.h"
#include "synth/controls.h"
#include "synth/synth.h"
#include "transport/sysex_transport.h"

using sorcom::BusyScope;
using sorcom::CSorcomApp;
using sorcom::CSynth;
using sorcom::api::Guarded;
using sorcom::api::GuardedVoid;

namespace {

// Runs `body` on the synth with the busy flag held, after the bounded wait.
template <typename Body>
void Busy(int16_t synth, Body&& body) {
  GuardedVoid([&](CSorcomApp& app) {
    CSynth* s = app.Synth(synth);
    if (s == nullptr) return;
    BusyScope busy(app, BusyScope::kWaitFirst);
    body(*s);
  });
}

template <typename Body>
int16_t BusyResult(int16_t synth, Body&& body) {
  return Guarded<int16_t>(0, [&](CSorcomApp& app) -> int16_t {
    CSynth* s = app.Synth(synth);
    if (s == nullptr) return 0;
    BusyScope busy(app, BusyScope::kWaitFirst);
    return body(*s);
  });
}

// A remembered preset, read after the bounded wait.
template <typename Member>
int16_t WaitThenRead(int16_t synth, Member member) {
  return Guarded<int16_t>(0, [&](CSorcomApp& app) -> int16_t {
    CSynth* s = app.Synth(synth);
    if (s == nullptr) return 0;
    app.BoundedWait();
    return s->*member;
  });
}

}  // namespace

namespace sorcom::local {

void SORCOMSETSYNTHVOLUME(int16_t synth, int16_t volume) {
  Busy(synth, [&](CSynth& s) { sorcom::SetSynthVolume(s, volume); });
}

int16_t SORCOMGETSYNTHVOLUME(int16_t synth) {
  return BusyResult(synth, [](CSynth& s) { return sorcom::GetSynthVolume(s); });
}

void SORCOMSETTUNING(int16_t synth, int16_t channel, int16_t cents) {
  Busy(synth, [&](CSynth& s) { sorcom::SetTuning(s, channel, cents); });
}

int16_t SORCOMGETTUNING(int16_t synth, int16_t channel) {
  return BusyResult(synth, [&](CSynth& s) { return sorcom::GetTuning(s, channel); });
}

void SORCOMSENDPROGRAMCHANGE(int16_t synth, int16_t channel, int16_t program) {
  Busy(synth, [&](CSynth& s) { sorcom::SendProgramChange(s, channel, program); });
}

void SORCOMSETREVERBLEVEL(int16_t synth, int16_t channel, int16_t level) {
  Busy(synth, [&](CSynth& s) { sorcom::SetReverbLevel(s, channel, level); });
}

void SORCOMSETREVERBPRESET(int16_t synth, int16_t preset) {
  Busy(synth, [&](CSynth& s) { sorcom::SetReverbPreset(s, preset); });
}

int16_t SORCOMGETREVERBPRESET(int16_t synth) {
  return WaitThenRead(synth, &CSynth::m_nReverbPreset);
}

void SORCOMSETCHORUSLEVEL(int16_t synth, int16_t channel, int16_t level) {
  Busy(synth, [&](CSynth& s) { sorcom::SetChorusLevel(s, channel, level); });
}

void SORCOMSETCHORUSPRESET(int16_t synth, int16_t preset) {
  Busy(synth, [&](CSynth& s) { sorcom::SetChorusPreset(s, preset); });
}

int16_t SORCOMGETCHORUSPRESET(int16_t synth) {
  return WaitThenRead(synth, &CSynth::m_nChorusPreset);
}

void SORCOMSETDAUGHTERBOARDFXPRESET(int16_t synth, int16_t preset) {
  Busy(synth, [&](CSynth& s) { sorcom::SetDaughterFxPreset(s, preset); });
}

void SORCOMSETDAUGHTERBOARDREVERBLEVEL(int16_t synth, int16_t level) {
  Busy(synth, [&](CSynth& s) { sorcom::SetDaughterReverbLevel(s, level); });
}

void SORCOMSETDAUGHTERBOARDREVERBPRESET(int16_t synth, int16_t preset) {
  Busy(synth, [&](CSynth& s) { sorcom::SetDaughterReverbPreset(s, preset); });
}

int16_t SORCOMGETDAUGHTERBOARDREVERBPRESET(int16_t synth) {
  return WaitThenRead(synth, &CSynth::m_nDaughterReverbPreset);
}

void SORCOMSETDAUGHTERBOARDCHORUSLEVEL(int16_t synth, int16_t level) {
  Busy(synth, [&](CSynth& s) { sorcom::SetDaughterChorusLevel(s, level); });
}

void SORCOMSETDAUGHTERBOARDCHORUSPRESET(int16_t synth, int16_t preset) {
  Busy(synth, [&](CSynth& s) { sorcom::SetDaughterChorusPreset(s, preset); });
}

int16_t SORCOMGETDAUGHTERBOARDCHORUSPRESET(int16_t synth) {
  return WaitThenRead(synth, &CSynth::m_nDaughterChorusPreset);
}

int16_t SORCOMSELECTAUDITIONINPUT(int16_t device) {
  return Guarded<int16_t>(
      0, [&](CSorcomApp& app) { return sorcom::SelectAuditionInput(app, device); });
}

void SORCOMSELECTAUDITIONOUTPUT(int16_t synth) {
  GuardedVoid([&](CSorcomApp& app) {
    if (CSynth* s = app.Synth(synth)) app.transport().SETAUDITIONOUTPUT(s->m_hMidiOut);
  });
}

int16_t SORCOMENABLEAUDITION(int16_t on) {
  return Guarded<int16_t>(0, [&](CSorcomApp& app) { return sorcom::EnableAudition(app, on); });
}

int16_t SORCOMSETRECHANNELIZECHANNEL(int16_t channel) {
  return Guarded<int16_t>(
      0, [&](CSorcomApp& app) { return app.transport().SETRECHANNELIZECHANNEL(channel); });
}

}  // namespace sorcom::local
