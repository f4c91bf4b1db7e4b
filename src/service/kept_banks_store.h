// The banks kept beside a state file, so that what one program did to a bank the next
// sees, in this service's life and in the next one: each synth bank as synth-N.sbf, the
// scratch bank as scratch.sbf, and their marks in banks.ini (for each bank the synth's
// name, the bank file it was last read from or saved to, its change count, the
// fingerprint of the kept file these marks belong to, and for a synth bank the
// fingerprint of the emulated memory file kept with it).
//
// After a call changed a bank, its kept file is written first and banks.ini after it,
// each replacing its old file whole. A kill between the two leaves a kept file that its
// marks do not describe: it is then read back as holding unsaved changes (never as
// saved). Keeping never touches the library's own state (the bank's file name, its change
// count, "Last Bank Loaded"): the marks are the library's own, so a mark clears only when
// the library says that what it marks is saved.
//
// Collect and the restores run under the library lock; Write runs outside it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorcom {
class CBank;
class CSorcomApp;
}  // namespace sorcom

namespace sorcom::service {

class KeptBankStore {
 public:
  static constexpr int kSynths = 4;

  explicit KeptBankStore(std::string directory);
  ~KeptBankStore();
  KeptBankStore(const KeptBankStore&) = delete;
  KeptBankStore& operator=(const KeptBankStore&) = delete;

  std::string SynthFile(int index) const;
  std::string ScratchFile() const;
  std::string MarksFile() const;

  // The kept scratch bank into the library's scratch bank, with its marks.
  void RestoreScratch(CSorcomApp& app);
  // Once the synths are found: each synth's kept bank is read and checked against the
  // synth (a quick load from the kept file), with its marks; the check is left out for a
  // synth whose memory `unchanged` says was loaded from the very file kept with the bank
  // (it holds what the bank says). False when the busy flag is held (try again after a
  // later call); true once done.
  bool RestoreSynths(CSorcomApp& app, const std::function<bool(int, uint64_t)>& unchanged);
  // The scratch bank back to its kept copy (after a bank open into it that failed).
  void RevertScratch(CSorcomApp& app);

  // What changed since the last keep, copied out of the banks (the synth banks only with
  // `synths`, once they are restored); null when nothing did.
  struct Pending {
    Pending();
    ~Pending();
    struct Entry;
    std::vector<Entry> entries;
  };
  // `memory` is the fingerprint of the memory file as kept now, recorded with synth 0.
  std::unique_ptr<Pending> Collect(CSorcomApp& app, bool synths, uint64_t memory);
  // Writes the kept files of `pending`, then the marks. False when a file could not be
  // written (the next change tries again).
  bool Write(CSorcomApp& app, Pending& pending);

  // Forgets every kept bank and mark (files removed).
  void Drop();

 private:
  struct Marks {
    bool present = false;
    std::string name;
    std::string file;
    int16_t changes = 0;
    uint64_t kept = 0;    // fingerprint of the kept file's contents
    uint64_t memory = 0;  // fingerprint of the memory file kept with it (0: none)
  };
  struct Seen {
    bool set = false;
    uint64_t content = 0;
    int16_t changes = 0;
    std::string file;
    std::string name;
    uint64_t memory = 0;
  };
  void ReadMarks();
  bool WriteMarks(CSorcomApp& app) const;
  // Reads kept file `path` into `bank`; the marks to restore with it (stale marks give at
  // least one change). False when the file does not read whole.
  bool ReadKept(const std::string& path, const Marks& marks, CBank& bank, Marks& restored) const;

  std::string directory_;
  std::array<Marks, kSynths> synth_marks_;
  Marks scratch_marks_;
  std::array<Seen, kSynths> synth_seen_;
  Seen scratch_seen_;
};

}  // namespace sorcom::service
