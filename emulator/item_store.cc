// The synth's item, alias and sample memory with its accounting.
#include "emulator/item_store.h"

#include "emulator/le_bytes.h"

namespace sorcom_emu {

// Needs at least 4 bytes, since the number is read from bytes 2 and 3. The kind is not checked
// here, so the puts also ask IsItemRecord.
std::optional<ItemStore::Key> ItemStore::KeyOf(const std::vector<uint8_t>& record) {
  const auto kind = GetU8(record, 0);
  const auto number = GetU16(record, 2);
  if (!kind || !number) return std::nullopt;
  return Key{*kind, *number};
}

bool ItemStore::IsItemRecord(const std::vector<uint8_t>& record) {
  const auto kind = GetU8(record, 0);
  return record.size() >= kHeaderSize && kind && *kind >= 1 && *kind <= 3;
}

void ItemStore::set_totals(uint64_t patch_bytes, uint64_t sample_bytes) {
  patch_total_ = patch_bytes;
  sample_total_ = sample_bytes;
}

// With 1000 bytes used and 500 asked for, the total becomes 1500; deleting a 200-byte item then
// leaves 700 free.
void ItemStore::set_free(uint32_t patch_bytes, uint32_t sample_bytes) {
  patch_total_ = patch_used_ + patch_bytes;
  sample_total_ = sample_used_ + sample_bytes;
}

uint32_t ItemStore::free_patch() const { return Remaining(patch_total_, patch_used_); }
uint32_t ItemStore::free_sample() const { return Remaining(sample_total_, sample_used_); }

void ItemStore::PutRom(const std::vector<uint8_t>& record) {
  const auto key = KeyOf(record);
  if (key && IsItemRecord(record)) rom_[Id(key->kind, key->number)] = record;
}

bool ItemStore::PutRam(const std::vector<uint8_t>& record) {
  const auto key = KeyOf(record);
  if (!key || !IsItemRecord(record)) return false;
  const uint32_t id = Id(key->kind, key->number);
  const auto old = ram_.find(id);
  // With 100 bytes free and an old record of 300, a new one of 400 fits and one of 401 does not.
  // The sum is made in 64 bits because the free figure can be as large as UINT32_MAX.
  const uint64_t old_size = old == ram_.end() ? 0 : old->second.size();
  // The old record's room comes back when it is replaced.
  if (record.size() > static_cast<uint64_t>(free_patch()) + old_size) return false;
  // Keeps patch_used_ equal to the summed sizes of the RAM records.
  patch_used_ = patch_used_ - old_size + record.size();
  ram_[id] = record;
  return true;
}

// A ROM item of the same kind and number becomes visible to Find again afterwards.
bool ItemStore::DeleteRam(uint8_t kind, uint16_t number) {
  const auto it = ram_.find(Id(kind, number));
  if (it == ram_.end()) return false;
  patch_used_ -= it->second.size();
  ram_.erase(it);
  return true;
}

// The pointer refers to the stored record itself, so it must not be used after that record is
// deleted or the store is cleared.
const std::vector<uint8_t>* ItemStore::Find(uint8_t kind, uint16_t number) const {
  const uint32_t id = Id(kind, number);
  if (const auto it = ram_.find(id); it != ram_.end()) return &it->second;
  if (const auto it = rom_.find(id); it != rom_.end()) return &it->second;
  return nullptr;
}

bool ItemStore::HasRam(uint8_t kind, uint16_t number) const {
  return ram_.count(Id(kind, number)) > 0;
}

std::vector<ItemStore::Key> ItemStore::RamKeys() const {
  std::vector<Key> keys;
  for (const auto& [id, record] : ram_) {
    // Undoes Id: 0x0002000A gives kind 2 and number 10, the narrowing cast dropping the kind.
    keys.push_back(Key{static_cast<uint8_t>(id >> 16), static_cast<uint16_t>(id)});
  }
  return keys;
}

std::optional<uint16_t> ItemStore::AliasTarget(uint16_t alias) const {
  const auto it = aliases_.find(alias);
  if (it == aliases_.end()) return std::nullopt;
  return it->second;
}

bool ItemStore::SampleFits(uint16_t number, uint64_t size) const {
  const auto old = samples_.find(number);
  const uint64_t old_size = old == samples_.end() ? 0 : old->second.size();
  return size <= static_cast<uint64_t>(free_sample()) + old_size;
}

bool ItemStore::PutSample(uint16_t number, SampleBytes data) {
  if (!SampleFits(number, data.size())) return false;
  const auto old = samples_.find(number);
  const uint64_t old_size = old == samples_.end() ? 0 : old->second.size();
  sample_used_ = sample_used_ - old_size + data.size();
  samples_[number] = std::move(data);
  return true;
}

bool ItemStore::DeleteSample(uint16_t number) {
  const auto it = samples_.find(number);
  if (it == samples_.end()) return false;
  sample_used_ -= it->second.size();
  samples_.erase(it);
  return true;
}

const SampleBytes* ItemStore::Sample(uint16_t number) const {
  const auto it = samples_.find(number);
  return it == samples_.end() ? nullptr : &it->second;
}

// The used counts travel with the maps they describe. The other store keeps its old counts beside
// emptied-out maps, so it is fit only to be discarded or cleared.
void ItemStore::ReplaceRam(ItemStore&& other) {
  ram_ = std::move(other.ram_);
  aliases_ = std::move(other.aliases_);
  samples_ = std::move(other.samples_);
  patch_total_ = other.patch_total_;
  sample_total_ = other.sample_total_;
  patch_used_ = other.patch_used_;
  sample_used_ = other.sample_used_;
}

// The totals stay, so each memory is wholly free again.
void ItemStore::Clear() {
  ram_.clear();
  aliases_.clear();
  samples_.clear();
  patch_used_ = 0;
  sample_used_ = 0;
}

}  // namespace sorcom_emu
