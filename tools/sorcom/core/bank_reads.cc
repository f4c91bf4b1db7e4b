// Reading banks over the C interface (see bank_reads.h).
#include "bank_reads.h"

#include <cstring>

#include "failure.h"
#include "item_kinds.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool::core {
namespace {

// The names list of a kind, read into room for every slot the kind has.
std::vector<ItemRow> Names(const KindOps& k, const BankRef& b, std::vector<uint8_t>& buffer) {
  std::vector<ItemRow> rows;
  const int side = Side(b);
  if (k.count[side](b.index) <= 0) return rows;
  buffer.resize(kEntrySize * static_cast<size_t>(k.numbers));
  const int16_t entries = k.names[side](b.index, buffer.data());
  const int limit = entries < k.numbers ? entries : k.numbers;
  rows.reserve(limit > 0 ? static_cast<size_t>(limit) : 0);
  for (int e = 0; e < limit; ++e) {
    const uint8_t* entry = buffer.data() + kEntrySize * static_cast<size_t>(e);
    ItemRow row;
    row.number = static_cast<int>(EntryNumber(entry));
    row.name = EntryName(entry);
    rows.push_back(std::move(row));
  }
  return rows;
}

void AddSizes(const KindOps& k, const BankRef& b, std::vector<ItemRow>& rows) {
  const int side = Side(b);
  for (ItemRow& row : rows) {
    const auto n = static_cast<int16_t>(row.number);
    row.bytes = k.size[side](b.index, n);
    if (!b.scratch) row.dirty = k.dirty(b.index, n) != 0;
  }
}

// Copies the record of slot `n` into `room` (the largest record's size) and returns it cut
// to its own length; false when the copy failed.
bool CopyRecord(const KindOps& k, const BankRef& b, int16_t n, std::vector<uint8_t>& room,
                Bytes& out) {
  room.resize(kLargestRecord);
  if (k.get[Side(b)](b.index, room.data(), n) != 1) return false;
  const size_t own = OwnLength(room.data(), room.size());
  out.assign(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(own));
  return true;
}

std::string FileName(const BankRef& b, int16_t n, int* result) {
  char file[1024] = {};
  *result = b.scratch ? SORCOMGETSAMPLEFILENAMEINSCRATCHBANK(b.index, n, file, sizeof file)
                      : SORCOMGETSAMPLEFILENAMEINSYNTH(b.index, n, file, sizeof file);
  return *result == SORCOM_OK ? std::string(file, strnlen(file, sizeof file)) : "";
}

unsigned Resolution(const BankRef& b, int16_t n) {
  return static_cast<unsigned>(b.scratch ? SORCOMGETRESOLUTIONOFSAMPLEINSCRATCHBANK(b.index, n)
                                         : SORCOMGETRESOLUTIONOFSAMPLEINSYNTH(b.index, n));
}

// The facts of a header for a bank's state; `row` holds its number, name, size and mark.
HeaderState HeaderOf(const BankRef& b, ItemRow row, std::vector<uint8_t>& room, Bytes& record) {
  HeaderState h;
  const KindOps& k = Ops(Kind::kHeaders);
  const auto n = static_cast<int16_t>(row.number);
  if (row.bytes > 0 && CopyRecord(k, b, n, room, record)) h.fields = ReadSampleHeader(record);
  int16_t target = -1;
  if ((b.scratch ? SORCOMISSAMPLEANALIASINSCRATCHBANK(b.index, n, &target)
                 : SORCOMISSAMPLEANALIASINSYNTH(b.index, n, &target)) != 0)
    h.facts.alias_of = target;
  h.facts.external = (b.scratch ? SORCOMISSAMPLEEXTERNALINSCRATCHBANK(b.index, n)
                                : SORCOMISSAMPLEEXTERNALINSYNTH(b.index, n)) != 0;
  h.facts.played_by = b.scratch ? SORCOMGETSAMPLEHDRUSAGECOUNTINSCRATCHBANK(b.index, n)
                                : SORCOMGETSAMPLEHDRUSAGECOUNTINSYNTHBANK(b.index, n);
  h.rate = b.scratch ? SORCOMGETSAMPLERATEOFSAMPLEINSCRATCHBANK(b.index, n)
                     : SORCOMGETSAMPLERATEOFSAMPLEINSYNTH(b.index, n);
  if (h.facts.external) {
    int result = 0;
    h.file = FileName(b, n, &result);
    h.bits = Resolution(b, n);
    h.original_bytes = b.scratch ? SORCOMGETORIGINALSIZEINBYTESOFSAMPLEINSCRATCHBANK(b.index, n)
                                 : SORCOMGETORIGINALSIZEINBYTESOFSAMPLEINSYNTH(b.index, n);
  }
  h.row = std::move(row);
  return h;
}

}  // namespace

BankCounts ReadCounts(const BankRef& b) {
  if (b.scratch) {
    return {SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK(b.index),
            SORCOMGETNUMBEROFKEYMAPSINSCRATCHBANK(b.index),
            SORCOMGETNUMBEROFSAMPLESINSCRATCHBANK(b.index)};
  }
  return {SORCOMGETNUMBEROFPROGRAMSINSYNTH(b.index), SORCOMGETNUMBEROFKEYMAPSINSYNTH(b.index),
          SORCOMGETNUMBEROFSAMPLESINSYNTH(b.index)};
}

bool BankDirty(const BankRef& b) {
  return (b.scratch ? SORCOMISSCRATCHBANKDIRTY(b.index) : SORCOMISSYNTHBANKDIRTY(b.index)) != 0;
}

std::string CurrentBankName(int16_t synth) {
  char bank[512] = {};
  SORCOMGETCURRENTBANKNAME(synth, bank, sizeof bank);
  return std::string(bank, strnlen(bank, sizeof bank));
}

std::vector<ItemRow> ListItems(Kind kind, const BankRef& b) {
  const KindOps& k = Ops(kind);
  std::vector<uint8_t> buffer;
  std::vector<ItemRow> rows = Names(k, b, buffer);
  AddSizes(k, b, rows);
  return rows;
}

bool Occupied(Kind kind, const BankRef& b, int number) {
  return Ops(kind).size[Side(b)](b.index, static_cast<int16_t>(number)) > 0;
}

int NextFree(Kind kind, const BankRef& b, int from, int below) {
  for (int n = from < 0 ? 0 : from; n < below; ++n) {
    if (!Occupied(kind, b, n)) return n;
  }
  return -1;
}

std::optional<Bytes> FetchRecord(Kind kind, const BankRef& b, int number, bool* read) {
  const KindOps& k = Ops(kind);
  *read = false;
  const auto n = static_cast<int16_t>(number);
  if (k.size[Side(b)](b.index, n) <= 0) return std::nullopt;
  std::vector<uint8_t> room;
  Bytes record;
  *read = CopyRecord(k, b, n, room, record);
  return record;
}

Bytes ReadRecord(Kind kind, const BankRef& b, int number) {
  const KindOps& k = Ops(kind);
  bool read = false;
  std::optional<Bytes> record = FetchRecord(kind, b, number, &read);
  if (!record) {
    throw Failure(std::string("no ") + k.singular + " " + std::to_string(number) + " in the " +
                  b.Words());
  }
  if (!read) {
    throw Failure(std::string("the ") + k.singular + " " + std::to_string(number) +
                  " could not be read");
  }
  return *record;
}

HeaderFacts ReadHeaderFacts(const BankRef& b, int number) {
  const auto n = static_cast<int16_t>(number);
  HeaderFacts f;
  int16_t target = -1;
  const bool alias = (b.scratch ? SORCOMISSAMPLEANALIASINSCRATCHBANK(b.index, n, &target)
                                : SORCOMISSAMPLEANALIASINSYNTH(b.index, n, &target)) != 0;
  if (alias) f.alias_of = target;
  f.external = (b.scratch ? SORCOMISSAMPLEEXTERNALINSCRATCHBANK(b.index, n)
                          : SORCOMISSAMPLEEXTERNALINSYNTH(b.index, n)) != 0;
  f.played_by = b.scratch ? SORCOMGETSAMPLEHDRUSAGECOUNTINSCRATCHBANK(b.index, n)
                          : SORCOMGETSAMPLEHDRUSAGECOUNTINSYNTHBANK(b.index, n);
  f.data_played_by = b.scratch ? SORCOMGETSAMPLEUSAGECOUNTINSCRATCHBANK(b.index, n)
                               : SORCOMGETSAMPLEUSAGECOUNTINSYNTHBANK(b.index, n);
  return f;
}

uint32_t SampleRate(const BankRef& b, int number) {
  const auto n = static_cast<int16_t>(number);
  return b.scratch ? SORCOMGETSAMPLERATEOFSAMPLEINSCRATCHBANK(b.index, n)
                   : SORCOMGETSAMPLERATEOFSAMPLEINSYNTH(b.index, n);
}

std::string SampleFile(const BankRef& b, int number) {
  int result = 0;
  return FileName(b, static_cast<int16_t>(number), &result);
}

SampleFacts ReadSampleFacts(const BankRef& b, int number) {
  const auto n = static_cast<int16_t>(number);
  SampleFacts f;
  f.file = FileName(b, n, &f.result);
  f.rate = SampleRate(b, number);
  f.bits = Resolution(b, n);
  f.original_bytes = b.scratch ? SORCOMGETORIGINALSIZEINBYTESOFSAMPLEINSCRATCHBANK(b.index, n)
                               : SORCOMGETORIGINALSIZEINBYTESOFSAMPLEINSYNTH(b.index, n);
  return f;
}

BankState ReadBankState(const BankRef& b) {
  BankState s;
  s.bank = b;
  s.counts = ReadCounts(b);
  s.dirty = BankDirty(b);
  if (!b.scratch) s.bank_file = CurrentBankName(b.index);
  std::vector<uint8_t> buffer;
  Bytes record;
  for (const Kind kind : {Kind::kPrograms, Kind::kKeymaps}) {
    const KindOps& k = Ops(kind);
    std::vector<ItemRow>& rows = kind == Kind::kPrograms ? s.programs : s.keymaps;
    rows = Names(k, b, buffer);
    AddSizes(k, b, rows);
    for (ItemRow& row : rows) {
      if (row.bytes <= 0 || !CopyRecord(k, b, static_cast<int16_t>(row.number), buffer, record))
        continue;
      if (kind == Kind::kKeymaps) {
        row.plays = KeymapHeaders(record);
      } else if (const std::optional<ProgramLayers> p = ReadProgramLayers(record)) {
        row.plays = p->keymaps;
      }
    }
  }

  const KindOps& k = Ops(Kind::kHeaders);
  std::vector<ItemRow> rows = Names(k, b, buffer);
  AddSizes(k, b, rows);
  s.headers.reserve(rows.size());
  for (ItemRow& row : rows) s.headers.push_back(HeaderOf(b, std::move(row), buffer, record));
  return s;
}

HeaderState ReadHeaderState(const BankRef& b, int number) {
  const KindOps& k = Ops(Kind::kHeaders);
  const auto n = static_cast<int16_t>(number);
  ItemRow row;
  row.number = number;
  row.bytes = k.size[Side(b)](b.index, n);
  if (!b.scratch) row.dirty = k.dirty(b.index, n) != 0;
  std::vector<uint8_t> room;
  Bytes record;
  HeaderState h = HeaderOf(b, std::move(row), room, record);
  h.row.name = RecordName(record);
  return h;
}

ItemDetails ReadItemDetails(Kind kind, const BankRef& b, int number) {
  const KindOps& k = Ops(kind);
  ItemDetails d;
  d.kind = kind;
  d.number = number;
  const Bytes record = ReadRecord(kind, b, number);
  if (const std::optional<ItemHeader> h = ReadItemHeader(record)) d.header = *h;
  d.bytes = k.size[Side(b)](b.index, static_cast<int16_t>(number));
  if (!b.scratch) d.dirty = k.dirty(b.index, static_cast<int16_t>(number)) != 0;
  std::vector<unsigned> keymaps;
  if (kind == Kind::kPrograms) {
    d.layers = ReadProgramLayers(record);
    if (d.layers) keymaps = d.layers->keymaps;
  } else if (kind == Kind::kKeymaps) {
    keymaps.push_back(static_cast<unsigned>(number));
  }
  std::vector<unsigned> headers;
  auto add_header = [&headers](unsigned h) {
    if (h >= 1024) return;
    for (unsigned seen : headers) {
      if (seen == h) return;
    }
    headers.push_back(h);
  };
  for (unsigned km : keymaps) {
    KeymapPlay play;
    play.number = static_cast<int>(km);
    bool read = false;
    const std::optional<Bytes> map =
        km >= 512 ? std::nullopt : FetchRecord(Kind::kKeymaps, b, static_cast<int>(km), &read);
    if (!map || !read) {
      play.missing = true;
    } else {
      play.name = RecordName(*map);
      play.view = ReadKeymap(*map);
      for (const KeymapEntry& e : play.view.entries) add_header(e.header);
    }
    d.keymaps.push_back(std::move(play));
  }
  if (kind == Kind::kHeaders) {
    add_header(static_cast<unsigned>(number));
    d.facts = ReadHeaderFacts(b, number);
    d.sample = ReadSampleFacts(b, number);
  }
  for (unsigned h : headers) {
    if (Occupied(Kind::kHeaders, b, static_cast<int>(h)))
      d.headers.push_back(ReadHeaderState(b, static_cast<int>(h)));
  }
  return d;
}

}  // namespace sorcom_tool::core
