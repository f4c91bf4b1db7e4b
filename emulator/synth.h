// The emulated synth on the far side of the MIDI ports: a model of the synth written from
// its SysEx protocol, sharing no code with the library that talks to it.
//
// Wire side: every ReceiveLong/ReceiveShort call is one transmission the library made on a
// port. Main-port SysEx frames F0 07 21 01 <command> <packed data> F7 are obeyed (commands
// 1-7 and 10-13); the queries and reports reply through the reply sink, which is called
// without the internal lock held. Channel messages on the main port update the channel
// state. The daughterboard port only records (its SysEx dialect is another device's; a
// message cut off there is marked discarded in the log).
//
// The synth is strict: a message the protocol does not allow (protocol_check.h; channel
// messages on either port; on the main port, bytes outside any SysEx message, a SysEx
// cut off by a status byte, a download stream whose
// bytes disagree with its announced length, or whose trailer is not 16 zero bytes) is not
// obeyed, is marked discarded in the log with its description, and counts as a protocol
// violation of this synth and in the process-wide record (violation_record.h). A synth
// destroyed in the middle of a main-port message counts that as a violation too.
//
// A synth whose version word (bytes 0-1 of the version, little-endian) is below 0x0101
// is an older model: it ignores the clear-memory message (without counting a violation).
// All members are thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "emulator/channel_state.h"
#include "emulator/item_store.h"
#include "emulator/reply.h"
#include "emulator/sample_memory.h"
#include "emulator/state_file.h"
#include "emulator/sysex_stream.h"
#include "emulator/traffic_log.h"

namespace sorcom_emu {

struct ItemKey {
  uint8_t kind;  // 1 keymap, 2 sample header, 3 program
  uint16_t number;
};

class Synth {
 public:
  Synth();
  ~Synth();
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  // This synth's number in the process-wide violation record.
  uint64_t serial() const { return serial_; }

  // Wire side. False when the synth refuses the transmission (kRefusePuts and a put item
  // or put alias message in it).
  bool ReceiveLong(Port port, const uint8_t* data, size_t size);
  // Status in the low byte, data1 and data2 above it.
  void ReceiveShort(Port port, uint32_t message);
  // Each call of the sink is one complete reply message.
  void SetReplySink(std::function<void(std::vector<uint8_t>)> sink);
  // Kept for the MIDI layer, which delays the delivery of replies by it.
  uint32_t reply_delay_ms() const;
  void set_reply_delay_ms(uint32_t ms);

  // The driver's private master-volume command: the byte as the driver sees it.
  uint8_t master_volume() const;
  void set_master_volume(uint8_t volume);

  // Settable state.
  void set_version(const std::array<uint8_t, 6>& version);
  void set_configuration(uint32_t first, uint32_t second);
  // Totals; free memory is the total less what RAM items and samples occupy.
  void set_memory_sizes(uint32_t patch_bytes, uint32_t sample_bytes);
  uint32_t free_patch_memory() const;
  uint32_t free_sample_memory() const;
  // Sets the totals so that exactly this much patch and sample memory is free now.
  void set_free_memory(uint32_t patch_bytes, uint32_t sample_bytes);
  void set_fault(Fault fault);

  // One exchange only: the next query (command 1) or get (command 2) of this kind and
  // number is answered as `mode` says (kSilent, kShortReply or kGarbledReply) and the
  // fault is spent. Several may be armed at once.
  void FailNextExchange(uint8_t command, uint8_t kind, uint16_t number, Fault mode);
  // Refuses the next `count` put-item and put-alias messages (a negative count: all of
  // them until called again; 0 stops refusing) of `kind` (1, 2, 3; 5 for aliases; 0 any).
  // A refused put fails its transmission and stores nothing.
  void RefusePuts(int count, uint8_t kind);
  // Once the next query of this kind and number has been answered, the item changes:
  // `record` replaces it in RAM, or with nullopt the RAM item is deleted. One-shot.
  void ChangeAfterQuery(uint8_t kind, uint16_t number, std::optional<std::vector<uint8_t>> record);
  // The next download stream is refused from its header on or, with CutNextDownload, from
  // the transmission that would carry it past `after_bytes` raw bytes: that transmission
  // fails and is not taken, the synth drops the stream (logged as discarded), and it
  // refuses and drops the transmissions that still owe bytes of the dropped stream (as
  // many as the stream had left to its announced end), unless one starts a new request
  // (F0 07 21 01). One-shot.
  void RefuseNextDownload();
  void CutNextDownload(uint32_t after_bytes);

  // Protocol violations seen so far (count, and the descriptions of the first 64).
  size_t ViolationCount() const;
  std::vector<std::string> Violations() const;
  // Forgets them, also in the process-wide record: for a test that sent bad bytes on
  // purpose and has checked them.
  void ClearViolations();

  // Item memory. Records that are not item records (shorter than 22 bytes, or of a kind
  // other than 1, 2, 3) are ignored.
  void PutRomItem(const std::vector<uint8_t>& record);  // survives clears; RAM shadows it
  // Empties the RAM (items, aliases, sample memory) as the clear-memory message does,
  // whatever the model.
  void ClearMemory();
  void PutRamItem(const std::vector<uint8_t>& record);  // as if put by command 3
  std::optional<std::vector<uint8_t>> FindItem(uint8_t kind, uint16_t number) const;
  bool HasRamItem(uint8_t kind, uint16_t number) const;
  size_t RamItemCount() const;
  std::vector<ItemKey> RamItems() const;  // in order of kind, then number
  std::optional<uint16_t> AliasTarget(uint16_t alias) const;
  size_t AliasCount() const;
  // The raw bytes of a complete download (without the 16-byte trailer).
  std::optional<std::vector<uint8_t>> SampleData(uint16_t number) const;
  // Copies at most `capacity` bytes of a sample into `out`; its size, or nothing.
  std::optional<size_t> CopySampleData(uint16_t number, uint8_t* out, size_t capacity) const;
  size_t SampleCount() const;

  // Channel state of the main port, channels 0-15.
  uint8_t controller(int channel, int number) const;
  int program(int channel) const;           // bank * 128 + program; -1 before the first
  uint16_t fine_tuning(int channel) const;  // registered parameter 0/1; 8192 = centre
  int nrpn_value(int msb, int lsb) const;   // last data entry; -1 if none

  // What the daughterboard port received, taken from the log (so ClearLog clears it too):
  // SysEx messages from F0 to F7, or as far as they came when the next status byte cut
  // them off (those are marked discarded in the log); short messages as their wire bytes.
  std::vector<std::vector<uint8_t>> DaughterSysex() const;
  std::vector<std::vector<uint8_t>> DaughterShort() const;

  // The state file (state_file.h): RAM items, aliases, sample memory, version,
  // configuration, memory sizes and master volume. A save hands the file's bytes to the
  // sink of the program that writes the file. A load takes a file only whole and
  // replaces those; on any failure the synth stays as it was. False on failure.
  bool SaveState(const StateSink& sink) const;
  bool LoadState(const std::string& path);

  // The messages received, in the order they were complete: the latest of them, as the
  // traffic log keeps them (traffic_log.h: a bounded ring; a download stream without its
  // sample bytes).
  std::vector<LoggedMessage> Log() const;
  // The same without a copy, with the synth's lock held: `visit` must not call the synth.
  void VisitLog(const std::function<void(const LoggedMessage&)>& visit) const;
  void ClearLog();

 private:
  using Replies = std::vector<std::vector<uint8_t>>;

  struct OneShot {
    uint8_t command;
    uint8_t kind;
    uint16_t number;
    Fault mode;
  };
  struct QueryChange {
    uint8_t kind;
    uint16_t number;
    std::optional<std::vector<uint8_t>> record;
  };

  // Each takes mu_ as held.
  void HandleMain(ParsedMessage& m, LoggedMessage* entry, Replies* replies, bool* accepted);
  void Obey(uint8_t command, const std::vector<uint8_t>& payload, Replies* replies);
  void AnswerItem(uint8_t command, uint8_t kind, uint16_t number, Replies* replies);
  std::optional<std::string> Download(ParsedMessage& m, bool* stored);
  void Reply(uint8_t command, const std::vector<uint8_t>& payload, Replies* replies, Fault fault);
  bool IsRefusedByFault(const std::vector<uint8_t>& bytes) const;
  bool TakePutRefusal(const std::vector<uint8_t>& frame);
  // Applies an armed download fault to one transmission; the bytes of it left to feed.
  std::pair<const uint8_t*, size_t> RefuseDownloadBytes(const uint8_t* data, size_t size,
                                                        bool* accepted);
  void Violate(std::string text);
  bool IgnoresClearMemory() const;

  const uint64_t serial_;
  mutable std::mutex mu_;
  std::function<void(std::vector<uint8_t>)> sink_;
  uint32_t reply_delay_ms_ = 0;
  uint8_t master_volume_ = 127;
  std::array<uint8_t, 6> version_{0x01, 0x01, 0, 0, 0, 0};
  uint32_t configuration_first_ = 0x00080000;
  uint32_t configuration_second_ = 0;
  Fault fault_ = Fault::kNone;
  std::vector<OneShot> one_shots_;
  int puts_to_refuse_ = 0;  // negative: every one
  uint8_t refuse_kind_ = 0;
  std::vector<QueryChange> query_changes_;
  // While armed: the byte count of a download message (header included) beyond which the
  // synth drops it. Then: bytes of the dropped stream still to be refused.
  std::optional<size_t> download_cut_;
  size_t dropped_stream_left_ = 0;
  size_t violation_count_ = 0;
  std::vector<std::string> violations_;
  // Before the store and the streams: their samples lie in it.
  SampleMemory sample_memory_;
  ItemStore store_;
  ChannelState channels_;
  SysexStream main_stream_{true, TrafficLog::kMaxEntryBytes};
  SysexStream daughter_stream_{false, TrafficLog::kMaxEntryBytes};
  TrafficLog log_;
};

}  // namespace sorcom_emu
