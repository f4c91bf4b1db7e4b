// The exports that only read a bank (the synth banks' and scratch banks' counts, names
// lists, dirty states, free slots, aliases and usage counts): they read no file, talk to
// no synth, change nothing and never yield. The service runs them under a shared hold of
// the library lock, side by side, and their calls carry no working directory (the client
// sends an empty one, and the service does not change directory for them).
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "service/export_list.h"

namespace sorcom::service {

template <typename... Spec>
struct ExportSet {
  template <typename S>
  static constexpr bool kHas = (std::is_same_v<S, Spec> || ...);
  // Indexed by export number.
  static constexpr std::array<bool, AllExports::kCount> Table() {
    std::array<bool, AllExports::kCount> table{};
    ((table[kExportId<Spec>] = true), ...);
    return table;
  }
};

using BankQueries = ExportSet<
    SORCOMISSAMPLEDIRTY_export, SORCOMISPROGRAMDIRTY_export, SORCOMISKEYMAPDIRTY_export,
    SORCOMFINDUNUSEDKEYMAPSLOTINSYNTHBANK_export, SORCOMFINDUNUSEDKEYMAPSLOTINSCRATCHBANK_export,
    SORCOMFINDUNUSEDSAMPLESLOTINSYNTHBANK_export, SORCOMFINDUNUSEDSAMPLESLOTINSCRATCHBANK_export,
    SORCOMGETNUMBEROFPROGRAMSINSYNTH_export, SORCOMGETNUMBEROFKEYMAPSINSYNTH_export,
    SORCOMGETNUMBEROFSAMPLESINSYNTH_export, SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK_export,
    SORCOMGETNUMBEROFKEYMAPSINSCRATCHBANK_export, SORCOMGETNUMBEROFSAMPLESINSCRATCHBANK_export,
    SORCOMGETPROGRAMNAMESANDIDSINSYNTH_export, SORCOMGETKEYMAPNAMESANDIDSINSYNTH_export,
    SORCOMGETSAMPLENAMESANDIDSINSYNTH_export, SORCOMGETPROGRAMNAMESANDIDSINSCRATCHBANK_export,
    SORCOMGETKEYMAPNAMESANDIDSINSCRATCHBANK_export, SORCOMGETSAMPLENAMESANDIDSINSCRATCHBANK_export,
    SORCOMISSYNTHBANKDIRTY_export, SORCOMISSCRATCHBANKDIRTY_export,
    SORCOMISSAMPLEEXTERNALINSYNTH_export, SORCOMISSAMPLEEXTERNALINSCRATCHBANK_export,
    SORCOMISSAMPLEANALIASINSYNTH_export, SORCOMISSAMPLEANALIASINSCRATCHBANK_export,
    SORCOMGETSAMPLEHDRUSAGECOUNTINSYNTHBANK_export,
    SORCOMGETSAMPLEHDRUSAGECOUNTINSCRATCHBANK_export, SORCOMGETSAMPLEUSAGECOUNTINSYNTHBANK_export,
    SORCOMGETSAMPLEUSAGECOUNTINSCRATCHBANK_export>;

template <typename Spec>
inline constexpr bool kBankQuery = BankQueries::kHas<Spec>;

// Whether the export numbered `op` is one of them.
inline bool IsBankQuery(uint32_t op) {
  static constexpr auto kTable = BankQueries::Table();
  return op < kTable.size() && kTable[op];
}

}  // namespace sorcom::service
