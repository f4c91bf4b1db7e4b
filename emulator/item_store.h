// The synth's memory: item records (keymaps, sample headers, programs) in ROM and RAM,
// the alias table and the sample memory, with the free-memory accounting of the two
// memories. A RAM item shadows a ROM item of the same kind and number; clearing empties
// RAM, aliases and samples and leaves ROM alone. Free memory is the total less what RAM
// items (record sizes) and samples (data bytes) occupy; ROM costs nothing.
// Not thread-safe: the owning Synth serialises access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "emulator/sample_bytes.h"

namespace sorcom_emu {

class ItemStore {
 public:
  // Kind and number of a record (bytes 0 and 2-3), when it is long enough to carry them.
  struct Key {
    uint8_t kind;
    uint16_t number;
  };
  static std::optional<Key> KeyOf(const std::vector<uint8_t>& record);
  // The 22-byte item header of a record.
  static constexpr size_t kHeaderSize = 22;
  // True for a record that is at least a whole item header of kind 1, 2 or 3.
  static bool IsItemRecord(const std::vector<uint8_t>& record);

  void set_totals(uint64_t patch_bytes, uint64_t sample_bytes);
  // Totals chosen so that exactly this much is free now.
  void set_free(uint32_t patch_bytes, uint32_t sample_bytes);
  uint64_t patch_total() const { return patch_total_; }
  uint64_t sample_total() const { return sample_total_; }
  uint32_t free_patch() const;
  uint32_t free_sample() const;

  // Both puts ignore a record that is not an item record (false from PutRam).
  void PutRom(const std::vector<uint8_t>& record);
  // Stores the record in RAM under its own kind and number, replacing any RAM item there.
  // False (nothing changed) when it is no item record or does not fit.
  bool PutRam(const std::vector<uint8_t>& record);
  bool DeleteRam(uint8_t kind, uint16_t number);
  const std::vector<uint8_t>* Find(uint8_t kind, uint16_t number) const;
  bool HasRam(uint8_t kind, uint16_t number) const;
  size_t RamCount() const { return ram_.size(); }
  std::vector<Key> RamKeys() const;  // in order of kind, then number

  void PutAlias(uint16_t alias, uint16_t target) { aliases_[alias] = target; }
  bool DeleteAlias(uint16_t alias) { return aliases_.erase(alias) > 0; }
  std::optional<uint16_t> AliasTarget(uint16_t alias) const;
  size_t AliasCount() const { return aliases_.size(); }

  // Stores a complete download; false (nothing changed) when it does not fit.
  bool PutSample(uint16_t number, SampleBytes data);
  // Whether PutSample would store `size` bytes under `number` now.
  bool SampleFits(uint16_t number, uint64_t size) const;
  bool DeleteSample(uint16_t number);
  const SampleBytes* Sample(uint16_t number) const;
  size_t SampleCount() const { return samples_.size(); }

  // Empties RAM, aliases and samples.
  void Clear();
  // Takes RAM, aliases, samples and the totals from `other`; ROM stays.
  void ReplaceRam(ItemStore&& other);

  // What RAM holds, for saving it: records by kind and number, aliases by alias number,
  // samples by sample-header number.
  const std::map<uint32_t, std::vector<uint8_t>>& ram_records() const { return ram_; }
  const std::map<uint16_t, uint16_t>& alias_map() const { return aliases_; }
  const std::map<uint16_t, SampleBytes>& sample_map() const { return samples_; }

 private:
  static uint32_t Id(uint8_t kind, uint16_t number) {
    return (static_cast<uint32_t>(kind) << 16) | number;
  }
  static uint32_t Remaining(uint64_t total, uint64_t used) {
    if (used >= total) return 0;
    return total - used > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total - used);
  }

  std::map<uint32_t, std::vector<uint8_t>> rom_;
  std::map<uint32_t, std::vector<uint8_t>> ram_;
  std::map<uint16_t, uint16_t> aliases_;
  std::map<uint16_t, SampleBytes> samples_;
  uint64_t patch_total_ = 0;
  uint64_t sample_total_ = 0;
  uint64_t patch_used_ = 0;
  uint64_t sample_used_ = 0;
};

}  // namespace sorcom_emu
