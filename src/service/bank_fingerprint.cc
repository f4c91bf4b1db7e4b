// See bank_fingerprint.h: FNV-1a over every block with its length and place, so that
// moving a record or changing its size changes the fingerprint.
#include "service/bank_fingerprint.h"

#include <cstddef>

#include "bank/bank.h"

namespace sorcom::service {
namespace {

class Fnv {
 public:
  void Bytes(const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      h_ ^= data[i];
      h_ *= 0x100000001b3ull;
    }
  }
  void Number(uint64_t v) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
    Bytes(bytes, sizeof bytes);
  }
  void Block(const uint8_t* data, size_t n) {
    Number(n);
    if (data != nullptr) Bytes(data, n);
  }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 0xcbf29ce484222325ull;
};

void Table(Fnv& f, const SlotTable& table) {
  f.Number(table.count());
  for (size_t slot = 0; slot < table.slot_count(); ++slot) {
    if (!table.IsOccupied(static_cast<int>(slot))) continue;
    f.Number(slot);
    f.Block(table.BlockOf(static_cast<int>(slot)), table.SizeOf(static_cast<int>(slot)));
  }
}

void List(Fnv& f, const RecordList& list) {
  f.Number(list.count());
  for (size_t i = 0; i < list.count(); ++i) f.Block(list.BlockAt(i), list.SizeAt(i));
}

}  // namespace

uint64_t BankFingerprint(const CBank& bank) {
  Fnv f;
  Table(f, bank.programs());
  Table(f, bank.keymaps());
  Table(f, bank.sample_headers());
  List(f, bank.aliases());
  List(f, bank.sample_records());
  f.Block(reinterpret_cast<const uint8_t*>(bank.m_strDescription.data()),
          bank.m_strDescription.size());
  return f.value();
}

}  // namespace sorcom::service
