// What the page shows, gathered with the tool's own commands: for every synth its
// reports, controls and synth bank; the scratch bank; and the details of one item (what a
// program plays: layers, keymaps, sample headers, aliases and the files behind them).
#pragma once

#include <cstdint>
#include <string>

#include "operations.h"

namespace sorcom_panel {

// The whole state: {"synths": [...], "scratch": {...}}.
sorcom_tool::Json Snapshot(Operations& ops);
// One item: `kind` programs|keymaps|headers, `scratch` the scratch bank, else synth's.
sorcom_tool::Json Details(Operations& ops, int synth, bool scratch, const std::string& kind,
                          int number);
// A cheap fingerprint of both banks and the controls, read straight from the library,
// that changes when another program changes them.
uint64_t BankFingerprint();

}  // namespace sorcom_panel
