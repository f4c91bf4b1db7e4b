// Reading what a bank holds, over the C interface: its items as lists, single records,
// what the bank knows of a sample header, and the whole state of a bank in one pass (every
// fact the panel shows, each asked once, into plain structs).
//
// Through the service another program may change a bank between two calls: a names list
// is read into room for every slot a kind has, and a record into room for the largest
// record, then cut to its own length, so a bank that changed meanwhile cannot overrun a
// buffer; it only gives a list that is a moment old.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bank_ref.h"
#include "bytes.h"
#include "item_views.h"

namespace sorcom_tool::core {

struct ItemRow {
  int number = 0;
  std::string name;
  int bytes = 0;       // the slot's size
  bool dirty = false;  // the synth bank's item mark (always false in the scratch bank)
  // In a bank's state: what the item plays (a program's keymaps, a keymap's sample
  // headers), from its record.
  std::vector<unsigned> plays;
};

// What the bank knows of a sample header besides its record.
struct HeaderFacts {
  bool external = false;        // its sample data come from a file
  std::optional<int> alias_of;  // it plays another header's sample data
  int played_by = 0;            // keymap entries that play the header
  int data_played_by = 0;       // ... that play its sample data, through aliases too
};

// The sample record behind a header: the file, its rate, resolution and size.
struct SampleFacts {
  int result = 0;  // the file-name export's result (no record: the no-record code)
  std::string file;
  uint32_t rate = 0;
  unsigned bits = 0;
  uint32_t original_bytes = 0;
};

struct HeaderState {
  ItemRow row;
  HeaderFacts facts;
  uint32_t rate = 0;            // as the bank answers it (built-in headers from the synth's tables)
  std::string file;             // "" unless external
  unsigned bits = 0;            // 0 unless external
  uint32_t original_bytes = 0;  // frames times bits of its file; 0 unless external
  std::optional<SampleHeaderFields> fields;
};

struct BankCounts {
  int programs = 0, keymaps = 0, sample_headers = 0;
};

struct BankState {
  BankRef bank;
  BankCounts counts;
  bool dirty = false;     // the library's unsaved-changes state
  std::string bank_file;  // the synth bank's file ("" for the scratch bank)
  std::vector<ItemRow> programs, keymaps;
  std::vector<HeaderState> headers;
};

BankCounts ReadCounts(const BankRef& bank);
bool BankDirty(const BankRef& bank);
// The bank file last loaded into or saved from the synth bank.
std::string CurrentBankName(int16_t synth);

// The items of a kind in slot order (number, name, size and, in the synth bank, its mark).
std::vector<ItemRow> ListItems(Kind kind, const BankRef& bank);
// Whether the slot holds a record.
bool Occupied(Kind kind, const BankRef& bank, int number);
// The first empty slot of `kind` from `from` up to `below` (exclusive), or -1.
int NextFree(Kind kind, const BankRef& bank, int from, int below);

// The record in `number`: nothing when the slot is empty; `read` false when it could not
// be copied.
std::optional<Bytes> FetchRecord(Kind kind, const BankRef& bank, int number, bool* read);
// The record, or a Failure naming the empty slot or the failed read.
Bytes ReadRecord(Kind kind, const BankRef& bank, int number);

HeaderFacts ReadHeaderFacts(const BankRef& bank, int number);
uint32_t SampleRate(const BankRef& bank, int number);
// The file behind a header ("" when it has none).
std::string SampleFile(const BankRef& bank, int number);
SampleFacts ReadSampleFacts(const BankRef& bank, int number);

// Everything the panel shows of a bank, in one pass over the C interface.
BankState ReadBankState(const BankRef& bank);
// One sample header as the bank state holds it (its row, facts, file and fields).
HeaderState ReadHeaderState(const BankRef& bank, int number);

// What an item plays: a program's layers with their keymaps, a keymap's entries, and the
// sample headers they play.
struct KeymapPlay {
  int number = 0;
  bool missing = false;  // the bank holds no such keymap
  std::string name;
  KeymapView view;
};
struct ItemDetails {
  Kind kind = Kind::kPrograms;
  int number = 0;
  ItemHeader header;
  int bytes = 0;
  bool dirty = false;
  std::optional<ProgramLayers> layers;  // a program's
  std::vector<KeymapPlay> keymaps;      // a program's layers, or the keymap itself
  std::vector<HeaderState> headers;     // every header those play (or the header itself)
  HeaderFacts facts;                    // a header's
  SampleFacts sample;                   // a header's
};
// A Failure when the slot is empty or its record cannot be read.
ItemDetails ReadItemDetails(Kind kind, const BankRef& bank, int number);

}  // namespace sorcom_tool::core
