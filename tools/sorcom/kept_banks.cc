// See kept_banks.h.
#include "kept_banks.h"

#include "platform/files/paths.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool {

KeptBanks::KeptBanks(std::string directory) : directory_(std::move(directory)) {}

std::string KeptBanks::ScratchFile() const { return sorcom::JoinPath(directory_, "scratch.sbf"); }

bool KeptBanks::SynthDirty(int16_t synth) const { return SORCOMISSYNTHBANKDIRTY(synth) != 0; }

bool KeptBanks::ScratchDirty() const { return SORCOMISSCRATCHBANKDIRTY(0) != 0; }

}  // namespace sorcom_tool
