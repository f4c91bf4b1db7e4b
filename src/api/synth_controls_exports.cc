// The synth controls: volume, tuning, program change, effect levels and presets of the
// synth and its daughterboard, and the audition routing. Each export checks the synth
// index (a bad one does nothing and answers 0), takes the busy flag after its bounded
// wait (setters and the volume and tuning getters), waits only (the preset getters) or
// leaves the flag alone (audition), and calls in.
#include "api/export_guard.h"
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

extern "C" {

SORCOM_API void SORCOMSETSYNTHVOLUME(int16_t synth, int16_t volume) {
  Busy(synth, [&](CSynth& s) { sorcom::SetSynthVolume(s, volume); });
}

SORCOM_API int16_t SORCOMGETSYNTHVOLUME(int16_t synth) {
  return BusyResult(synth, [](CSynth& s) { return sorcom::GetSynthVolume(s); });
}

SORCOM_API void SORCOMSETTUNING(int16_t synth, int16_t channel, int16_t cents) {
  Busy(synth, [&](CSynth& s) { sorcom::SetTuning(s, channel, cents); });
}

SORCOM_API int16_t SORCOMGETTUNING(int16_t synth, int16_t channel) {
  return BusyResult(synth, [&](CSynth& s) { return sorcom::GetTuning(s, channel); });
}

SORCOM_API void SORCOMSENDPROGRAMCHANGE(int16_t synth, int16_t channel, int16_t program) {
  Busy(synth, [&](CSynth& s) { sorcom::SendProgramChange(s, channel, program); });
}

SORCOM_API void SORCOMSETREVERBLEVEL(int16_t synth, int16_t channel, int16_t level) {
  Busy(synth, [&](CSynth& s) { sorcom::SetReverbLevel(s, channel, level); });
}

SORCOM_API void SORCOMSETREVERBPRESET(int16_t synth, int16_t preset) {
  Busy(synth, [&](CSynth& s) { sorcom::SetReverbPreset(s, preset); });
}

SORCOM_API int16_t SORCOMGETREVERBPRESET(int16_t synth) {
  return WaitThenRead(synth, &CSynth::m_nReverbPreset);
}

SORCOM_API void SORCOMSETCHORUSLEVEL(int16_t synth, int16_t channel, int16_t level) {
  Busy(synth, [&](CSynth& s) { sorcom::SetChorusLevel(s, channel, level); });
}

SORCOM_API void SORCOMSETCHORUSPRESET(int16_t synth, int16_t preset) {
  Busy(synth, [&](CSynth& s) { sorcom::SetChorusPreset(s, preset); });
}

SORCOM_API int16_t SORCOMGETCHORUSPRESET(int16_t synth) {
  return WaitThenRead(synth, &CSynth::m_nChorusPreset);
}

SORCOM_API void SORCOMSETDAUGHTERBOARDFXPRESET(int16_t synth, int16_t preset) {
  Busy(synth, [&](CSynth& s) { sorcom::SetDaughterFxPreset(s, preset); });
}

SORCOM_API void SORCOMSETDAUGHTERBOARDREVERBLEVEL(int16_t synth, int16_t level) {
  Busy(synth, [&](CSynth& s) { sorcom::SetDaughterReverbLevel(s, level); });
}

SORCOM_API void SORCOMSETDAUGHTERBOARDREVERBPRESET(int16_t synth, int16_t preset) {
  Busy(synth, [&](CSynth& s) { sorcom::SetDaughterReverbPreset(s, preset); });
}

SORCOM_API int16_t SORCOMGETDAUGHTERBOARDREVERBPRESET(int16_t synth) {
  return WaitThenRead(synth, &CSynth::m_nDaughterReverbPreset);
}

SORCOM_API void SORCOMSETDAUGHTERBOARDCHORUSLEVEL(int16_t synth, int16_t level) {
  Busy(synth, [&](CSynth& s) { sorcom::SetDaughterChorusLevel(s, level); });
}

SORCOM_API void SORCOMSETDAUGHTERBOARDCHORUSPRESET(int16_t synth, int16_t preset) {
  Busy(synth, [&](CSynth& s) { sorcom::SetDaughterChorusPreset(s, preset); });
}

SORCOM_API int16_t SORCOMGETDAUGHTERBOARDCHORUSPRESET(int16_t synth) {
  return WaitThenRead(synth, &CSynth::m_nDaughterChorusPreset);
}

SORCOM_API int16_t SORCOMSELECTAUDITIONINPUT(int16_t device) {
  return Guarded<int16_t>(0, [&](CSorcomApp& app) { return sorcom::SelectAuditionInput(app, device); });
}

SORCOM_API void SORCOMSELECTAUDITIONOUTPUT(int16_t synth) {
  GuardedVoid([&](CSorcomApp& app) {
    if (CSynth* s = app.Synth(synth)) app.transport().SETAUDITIONOUTPUT(s->m_hMidiOut);
  });
}

SORCOM_API int16_t SORCOMENABLEAUDITION(int16_t on) {
  return Guarded<int16_t>(0, [&](CSorcomApp& app) {
    return sorcom::EnableAudition(app, on);
  });
}

SORCOM_API int16_t SORCOMSETRECHANNELIZECHANNEL(int16_t channel) {
  return Guarded<int16_t>(0, [&](CSorcomApp& app) {
    return app.transport().SETRECHANNELIZECHANNEL(channel);
  });
}

}  // extern "C"
