// What the page shows, read through the core in one pass (core/bank_reads.h,
// core/synth_reads.h) and written as the JSON the page reads: for every synth its reports,
// its memory as a share of its total, its controls (those the synth answers for and those
// kept as last set) and its synth bank; the scratch bank; and the details of one item
// (what a program plays: its layers, the keys each keymap entry covers, the sample headers
// and the files behind them).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "core/bank_reads.h"
#include "core/synth_reads.h"

namespace sorcom_tool {
class Session;
}

namespace sorcom_panel {

class StateView {
 public:
  // `state_directory`: where the kept controls are.
  StateView(sorcom_tool::Session* session, std::string state_directory)
      : session_(session), directory_(std::move(state_directory)) {}

  // The whole state: {"synths": [...], "scratch": {...}}.
  nlohmann::json Read();
  // One item; a Failure when the bank holds none.
  nlohmann::json Details(const sorcom_tool::core::BankRef& bank, sorcom_tool::core::Kind kind,
                         int number);
  // The synth's version and configuration are read again at the next Read.
  void Forget() {
    std::lock_guard<std::mutex> lock(mu_);
    reports_.clear();
  }

 private:
  struct Reports {
    sorcom_tool::core::VersionReport version;
    sorcom_tool::core::ConfigReport config;
  };
  nlohmann::json Synth(const sorcom_tool::core::SynthSummary& s);
  bool SynthDirty(int16_t synth, bool library) const;
  bool ScratchDirty(bool library) const;

  sorcom_tool::Session* session_;
  std::string directory_;
  std::mutex mu_;
  std::map<int, Reports> reports_;
};

// The JSON forms of the core's structs.
nlohmann::json BankJson(const sorcom_tool::core::BankState& bank, bool dirty);
nlohmann::json HeaderJson(const sorcom_tool::core::HeaderState& h);

}  // namespace sorcom_panel
