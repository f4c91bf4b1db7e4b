// A cheap stamp of the banks a state keeper keeps: for each synth bank (up to the
// keeper's four) and the scratch bank, the generations of its tables and lists, its
// change count, file name, description and (for a synth) the synth's name. Two equal
// stamps mean none of what the kept files hold changed in between, without hashing a
// bank: a call that leaves the stamp as the last finished keep saw it has nothing to
// keep. Taken under a hold of the library lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sorcom {
class CSorcomApp;
}

namespace sorcom::service {

struct KeptStamp {
  struct Bank {
    std::array<uint64_t, 5> generations{};
    int32_t changes = 0;
    std::string file;
    std::string name;
    std::string description;
    bool operator==(const Bank&) const = default;
  };
  std::vector<Bank> banks;  // the synth banks in order, then the scratch bank
  bool operator==(const KeptStamp&) const = default;
};

KeptStamp StampOf(CSorcomApp& app);

}  // namespace sorcom::service
