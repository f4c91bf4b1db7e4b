// A client program that walks the C interface through every kind of argument it takes
// (numbers, strings and file names, records read by size or by their own header,
// buffers filled and buffers given back, pointers to numbers, null pointers, bad
// indices) and prints everything it got back, byte for byte. Run once with the library
// state in its own process and once through the service, the two outputs must be the
// same.
//
//   parity_client WORK_DIR WAV_FILE
//
// It works in WORK_DIR (relative file names are used on purpose) and loads WAV_FILE.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/test_hooks.h"
#include "sorcom/emulator.h"
#include "sorcom/sorcom.h"

namespace {

void Hex(const char* label, const uint8_t* bytes, size_t size) {
  // Writes two lowercase digits a byte on a single line, with no text decoding, so terminators and
  // untouched filler stay visible. The byte 0xA5 prints as "a5" and '#' as "23".
  std::printf("%s:", label);
  for (size_t i = 0; i < size; ++i) std::printf("%02x", bytes[i]);
  std::printf("\n");
}

void Hex(const char* label, const std::vector<uint8_t>& bytes) {
  Hex(label, bytes.data(), bytes.size());
}

// The brackets make an empty string visible, as "[]", and show where leading or trailing spaces
// end.
void Text(const char* label, const char* text) { std::printf("%s:[%s]\n", label, text); }

// Results of several widths and signs widen to long long here, so an int16_t -1 prints as -1, a
// uint32_t stays positive and a comparison prints as 0 or 1.
void Number(const char* label, long long value) { std::printf("%s:%lld\n", label, value); }

// Window updates these counters and main prints them at the very end, so they cover the whole
// walk.
int g_status = 0;
int g_progress = 0;
std::string g_first_status;
// Both ids stay 0 until main registers the messages. That has to happen before the window is
// created, because Window tells the two kinds apart by these values.
uint16_t g_status_message = 0;
uint16_t g_progress_message = 0;

intptr_t Window(uint16_t, uint16_t message, uint16_t wparam, intptr_t lparam, void*) {
  if (message == g_status_message) {
    // The count goes up before lparam is looked at, so the text is taken from the first status
    // message or not at all: if that one has a zero lparam, g_first_status stays empty even when
    // later ones carry text. Copying into a string keeps the text after the callback returns.
    if (g_status++ == 0 && lparam != 0) g_first_status = reinterpret_cast<const char*>(lparam);
  } else if (message == g_progress_message) {
    ++g_progress;
    (void)wparam;
  }
  return 0;
}

std::vector<std::string> g_boxes;
// Answers at once with OK, so the walk never waits for a user. What was asked is kept as
// caption|text|style|help id, and main prints the boxes in the order they came.
int Box(uint16_t, const char* text, const char* caption, unsigned style, unsigned help_id, void*) {
  g_boxes.push_back(std::string(caption) + "|" + text + "|" + std::to_string(style) + "|" +
                    std::to_string(help_id));
  return SORCOM_IDOK;
}

// Counts the pump calls. Files also passes its address as a plain non-null pointer for the
// database argument.
int g_pumps = 0;
void Pump(void*) { ++g_pumps; }

// A buffer filled with a pattern, so bytes an export leaves alone show as they were.
std::vector<uint8_t> Pattern(size_t size) { return std::vector<uint8_t>(size, 0xA5); }

void Records(int16_t synth) {
  // Synth-bank records and their sizes, and the same from the synth side.
  for (int16_t slot : {0, 1, 511, 512, -1}) {
    // Each dump covers the full 600 bytes, not just the reported size, so a write past the end of
    // the record shows as a change in the 0xA5 filler.
    std::vector<uint8_t> buffer = Pattern(600);
    const int16_t size = SORCOMGETSIZEOFPROGRAMINSYNTHBANK(synth, slot);
    Number("program-size", size);
    Number("program-get", SORCOMGETPROGRAMINSYNTHBANK(synth, buffer.data(), slot));
    Hex("program", buffer);
    // Filled afresh, so bytes left by the bank read above can't pass for bytes delivered by the
    // read from the synth.
    buffer = Pattern(600);
    Number("program-from-synth", SORCOMGETPROGRAMFROMSYNTH(synth, buffer.data(), slot));
    Hex("program-from-synth-bytes", buffer);
  }
  std::vector<uint8_t> keymap = Pattern(1200);
  Number("keymap-get", SORCOMGETKEYMAPINSYNTHBANK(synth, keymap.data(), 0));
  Hex("keymap", keymap);
  std::vector<uint8_t> header = Pattern(200);
  Number("header-get", SORCOMGETSAMPLEHDRINSYNTHBANK(synth, header.data(), 0));
  Hex("header", header);
  Number("null-get", SORCOMGETPROGRAMINSYNTHBANK(synth, nullptr, 0));
  Number("null-from-synth", SORCOMGETKEYMAPFROMSYNTH(synth, nullptr, 0));
}

void Names(int16_t synth) {
  // 1024 * 18 + 4 is 18436 bytes. The buffer is refilled before each list, so a shorter list can't
  // show the tail of the one before it.
  std::vector<uint8_t> names = Pattern(1024 * 18 + 4);
  Number("program-names", SORCOMGETPROGRAMNAMESANDIDSINSYNTH(synth, names.data()));
  Hex("program-names-bytes", names);
  names = Pattern(1024 * 18 + 4);
  Number("sample-names", SORCOMGETSAMPLENAMESANDIDSINSYNTH(synth, names.data()));
  Hex("sample-names-bytes", names);
  names = Pattern(1024 * 18 + 4);
  Number("scratch-keymap-names", SORCOMGETKEYMAPNAMESANDIDSINSCRATCHBANK(0, names.data()));
  Hex("scratch-keymap-names-bytes", names);
  Number("null-names", SORCOMGETPROGRAMNAMESANDIDSINSYNTH(synth, nullptr));
}

void Strings(int16_t synth) {
  char name[32];
  std::memset(name, '#', sizeof name);
  SORCOMGETSYNTHNAME(synth, name);
  Hex("synth-name", reinterpret_cast<uint8_t*>(name), sizeof name);
  std::memset(name, '#', sizeof name);
  // A bad synth number. The call's result isn't used, so the dump is what tells whether the name
  // buffer was touched.
  SORCOMGETSYNTHNAME(7, name);
  Hex("bad-synth-name", reinterpret_cast<uint8_t*>(name), sizeof name);
  char bank[40];
  // The array holds 40 bytes, so the sizes run from exact fit through too short to zero and
  // negative. The dump shows the whole array each time, which reveals where the cut and the
  // terminator fall and whether anything was written beyond the size given.
  for (int16_t size : {40, 5, 1, 0, -3}) {
    std::memset(bank, '#', sizeof bank);
    Number("bank-name", SORCOMGETCURRENTBANKNAME(synth, bank, size));
    Hex("bank-name-bytes", reinterpret_cast<uint8_t*>(bank), sizeof bank);
  }
  char sample[24];
  for (int16_t number : {0, 100, 1000}) {
    std::memset(sample, '#', sizeof sample);
    SORCOMGETSAMPLENAME(synth, number, sample);
    Hex("sample-name", reinterpret_cast<uint8_t*>(sample), sizeof sample);
  }
  // Four bytes more than the structure needs, filled with 0x5A, so that a write past its end shows
  // in the dump.
  uint8_t caps[SORCOM_MIDI_OUT_CAPS_SIZE + 4];
  std::memset(caps, 0x5A, sizeof caps);
  Number("caps", SORCOMGETSORVELLOSYNTHOUTPUTCAPS(synth, caps));
  Hex("caps-bytes", caps, sizeof caps);
}

void Reports(int16_t synth) {
  const SorcomVersionInfo version = SORCOMREPORTVERSIONINFO(synth);
  Hex("version", version.bytes, sizeof version.bytes);
  // Starting from 7 rather than 0 makes an output that was left alone differ from one that was set
  // to zero.
  uint32_t first = 7, second = 7;
  Number("configuration", SORCOMREPORTCONFIGURATION(synth, &first, &second));
  Number("configuration-first", first);
  Number("configuration-second", second);
  // The first pointer is null while the second is real. If the call leaves second alone, the next
  // line prints the value SORCOMREPORTCONFIGURATION left there.
  Number("free-memory-null", SORCOMREPORTFREEMEMORY(synth, nullptr, &second));
  Number("free-sample", second);
  Number("volume", SORCOMGETSYNTHVOLUME(synth));
  SORCOMSETSYNTHVOLUME(synth, 90);
  Number("volume-after", SORCOMGETSYNTHVOLUME(synth));
  SORCOMSETTUNING(synth, 0, -20);
  Number("tuning", SORCOMGETTUNING(synth, 0));
  SORCOMSETREVERBPRESET(synth, 3);
  Number("reverb", SORCOMGETREVERBPRESET(synth));
}

void ScratchItems(int16_t synth) {
  // A program of the synth bank copied into the scratch bank with what it plays, then
  // edited there.
  std::vector<uint8_t> program(600, 0);
  const int16_t size = SORCOMGETSIZEOFPROGRAMINSYNTHBANK(synth, 0);
  SORCOMGETPROGRAMINSYNTHBANK(synth, program.data(), 0);
  Number("transfer",
         SORCOMTRANSFERPROGRAMFROMSYNTHTOSCRATCHBANK(synth, 0, program.data(), size, 5));
  Number("transfer-null", SORCOMTRANSFERPROGRAMFROMSYNTHTOSCRATCHBANK(synth, 0, nullptr, size, 6));
  // The buffer still holds the full record; just the size passed is cut to 10. Ids 5 and 6 keep
  // the good transfer apart from the two odd ones.
  Number("transfer-short",
         SORCOMTRANSFERPROGRAMFROMSYNTHTOSCRATCHBANK(synth, 0, program.data(), 10, 6));
  // Counted after the three transfers and before the inserts, so the numbers show what the
  // transfers alone put there.
  Number("scratch-programs", SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK(0));
  Number("scratch-keymaps", SORCOMGETNUMBEROFKEYMAPSINSCRATCHBANK(0));
  Number("scratch-samples", SORCOMGETNUMBEROFSAMPLESINSCRATCHBANK(0));
  Number("insert", SORCOMINSERTPROGRAMINSCRATCHBANK(0, program.data(), 9));
  Number("insert-null", SORCOMINSERTPROGRAMINSCRATCHBANK(0, nullptr, 9));
  Number("insert-bad-bank", SORCOMINSERTPROGRAMINSCRATCHBANK(3, program.data(), 9));
  // The third and fourth bytes hold the sample number, low byte first: 0x70 + 0x01 * 256 = 112 +
  // 256 = 368, the number asked about below.
  const uint8_t alias[6] = {5, 0, 0x70, 0x01, 0x00, 0x00};  // 368 -> 0
  Number("alias", SORCOMINSERTALIASINSCRATCHBANK(0, alias));
  // A value unlike the expected target 0, so an output that was never written can be told from a
  // real answer.
  int16_t target = -9;
  Number("is-alias", SORCOMISSAMPLEANALIASINSCRATCHBANK(0, 368, &target));
  Number("alias-target", target);
  Number("is-alias-null", SORCOMISSAMPLEANALIASINSCRATCHBANK(0, 368, nullptr));
  int16_t slot = 1234;
  Number("free-keymap", SORCOMFINDUNUSEDKEYMAPSLOTINSCRATCHBANK(0, 2, &slot));
  Number("free-keymap-slot", slot);
  Number("free-keymap-null", SORCOMFINDUNUSEDKEYMAPSLOTINSCRATCHBANK(0, 2, nullptr));
  Number("usage", SORCOMGETSAMPLEUSAGECOUNTINSCRATCHBANK(0, 0));
  Number("dirty", SORCOMISSCRATCHBANKDIRTY(0));
  SORCOMUNDOACTIONWASPERFORMEDONSCRATCHBANK(0);
  Number("dirty-after-undo", SORCOMISSCRATCHBANKDIRTY(0));
  // Removes the program inserted as 9 above; the read that follows asks for 5, the one
  // transferred.
  Number("delete", SORCOMDELETEPROGRAMINSCRATCHBANK(0, 9));
  std::vector<uint8_t> back = Pattern(600);
  Number("get-scratch", SORCOMGETPROGRAMINSCRATCHBANK(0, back.data(), 5));
  Hex("scratch-program", back);
}

void SynthItems(int16_t synth) {
  std::vector<uint8_t> keymap(1200, 0);
  const int16_t size = SORCOMGETSIZEOFKEYMAPINSYNTHBANK(synth, 3);
  SORCOMGETKEYMAPINSYNTHBANK(synth, keymap.data(), 3);
  Number("set-keymap", SORCOMSETKEYMAPINSYNTH(synth, keymap.data(), 200, size));
  // Slot 201 is used for the two odd calls, so they can't disturb the good keymap in slot 200 that
  // is checked for changes below.
  Number("set-keymap-short", SORCOMSETKEYMAPINSYNTH(synth, keymap.data(), 201, 12));
  Number("set-keymap-null", SORCOMSETKEYMAPINSYNTH(synth, nullptr, 201, size));
  Number("keymaps", SORCOMGETNUMBEROFKEYMAPSINSYNTH(synth));
  Number("keymap-dirty", SORCOMISKEYMAPDIRTY(synth, 200));
  Number("insert-keymap", SORCOMINSERTKEYMAPINSYNTHBANK(synth, keymap.data(), 202));
  Number("delete-keymap", SORCOMDELETEKEYMAPINSYNTHBANK(synth, 202));
  Number("synth-dirty", SORCOMISSYNTHBANKDIRTY(synth));
}

void Samples(int16_t synth, const char* wav) {
  int16_t reason = -5;
  Number("downloadable", SORCOMISSAMPLEDOWNLOADABLE(synth, wav, &reason));
  Number("reason", reason);
  // reason isn't reset between the calls: if this one leaves it alone, the next line repeats the
  // first answer.
  Number("downloadable-missing", SORCOMISSAMPLEDOWNLOADABLE(synth, "missing.wav", &reason));
  Number("reason-missing", reason);
  uint32_t samples = 0, keymaps = 0;
  Number("load", SORCOMLOADSAMPLEFILE(synth, wav, 60, 0, 0, 20, &samples, &keymaps));
  Number("load-samples", samples);
  Number("load-keymaps", keymaps);
  // Takes the low 16 bits as the sample number and drops the upper half: 0x000200C8 would give
  // 0x00C8, which is 200.
  const int16_t number = static_cast<int16_t>(samples & 0xFFFF);
  char file[64];
  for (int16_t size : {64, 4}) {
    std::memset(file, '#', sizeof file);
    Number("file-name", SORCOMGETSAMPLEFILENAMEINSYNTH(synth, number, file, size));
    Hex("file-name-bytes", reinterpret_cast<uint8_t*>(file), sizeof file);
  }
  Number("rate", SORCOMGETSAMPLERATEOFSAMPLEINSYNTH(synth, number));
  Number("resolution", SORCOMGETRESOLUTIONOFSAMPLEINSYNTH(synth, number));
  Number("original-size", SORCOMGETORIGINALSIZEINBYTESOFSAMPLEINSYNTH(synth, number));
  Number("external", SORCOMISSAMPLEEXTERNALINSYNTH(synth, number));
  Number("send-wav", SORCOMSENDWAVTOSAMPLESLOT(synth, wav, 60, 0, 400, -1));
  Number("send-wav-scratch", SORCOMSENDWAVTOSAMPLESLOTINSCRATCHBANK(0, wav, 60, 1, 401, -1));
  // The buffer has 64 bytes while 40 is passed as the limit, and the dump shows all 64, including
  // the 0xEE filler.
  std::vector<uint8_t> data(64, 0xEE);
  // Reads slot 400, which the send to the synth above targeted, so that send has to come first.
  Number("sample-data", static_cast<long long>(SorcomEmuGetSampleData(0, 400, data.data(), 40)));
  Hex("sample-data-bytes", data);
  Number("sample-data-none",
         static_cast<long long>(SorcomEmuGetSampleData(0, 999, data.data(), 8)));
}

void Files(int16_t synth) {
  Number("save-synth", SORCOMSAVESYNTHBANKTOSORVELLOBANKFILE(synth, "synth.sbf", 1));
  // Saved with a backslash and lower case, then opened below as "SUB/Scratch.SBF", so the pair
  // exercises how separators and letter case in file names are handled.
  Number("save-scratch", SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE(0, "sub\\scratch.sbf", 0));
  Number("save-nowhere", SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE(0, "no/such/dir/x.sbf", 0));
  Number("save-null", SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE(0, nullptr, 0));
  Number("syx", SORCOMCREATESYXFILEOFCURRENTBANK(synth, "bank.syx"));
  // Reset between the save and the open, so that the program count further down reflects what the
  // file brought back and not what ScratchItems left.
  SORCOMRESETSCRATCHBANK(0);
  Number("open-scratch", SORCOMOPENSORVELLOBANKFILEINTOSCRATCHBANK(0, "SUB/Scratch.SBF"));
  Number("open-missing", SORCOMOPENSORVELLOBANKFILEINTOSCRATCHBANK(0, "missing.sbf"));
  Number("scratch-programs-opened", SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK(0));
  Number("database", SORCOMOPENKZDATABASEINTOSCRATCHBANK(0, &g_pumps));
  Number("database-null", SORCOMSAVESYNTHBANKTOKZDATABASE(synth, nullptr));
  Number("state-save", SorcomEmuSaveState(0, "synth.state"));
  Number("state-load", SorcomEmuLoadState(0, "synth.state"));
  Number("state-load-missing", SorcomEmuLoadState(0, "none.state"));
  Number("open-into-synth", SORCOMOPENSORVELLOBANKFILEINTOSYNTHBANK(synth, "synth.sbf"));
  char bank[64] = {0};
  SORCOMGETCURRENTBANKNAME(synth, bank, sizeof bank);
  Text("bank-after-open", bank);
}

void Emulator() {
  const uint8_t version[6] = {1, 2, 3, 4, 5, 6};
  Number("emu-version", SorcomEmuSetVersion(0, version));
  Number("emu-version-bad", SorcomEmuSetVersion(9, version));
  Number("emu-fault", SorcomEmuSetFault(9, SORCOM_EMU_FAULT_SILENT));
  Number("emu-volume", SorcomEmuGetMasterVolume(0));
  // A null buffer of size 0 asks for the log's size first. The real read then offers 8 bytes more
  // than that, and the 0xCC filler shows where the log ended.
  const size_t log_size = SorcomEmuGetLog(0, nullptr, 0);
  std::vector<uint8_t> log(log_size + 8, 0xCC);
  Number("log-full", static_cast<long long>(SorcomEmuGetLog(0, log.data(), log.size())));
  Hex("log", log);
  std::vector<uint8_t> part(100, 0xCC);
  // The comparison sits outside the cast, so this prints 1 or 0 and not the count.
  Number("log-part", static_cast<long long>(SorcomEmuGetLog(0, part.data(), part.size())) > 0);
  Hex("log-part-bytes", part);
  Number("violations", SorcomEmuGetViolationCount(0));
  char text[8];
  std::memset(text, '#', sizeof text);
  Number("violations-text", static_cast<long long>(SorcomEmuGetViolations(0, text, sizeof text)));
  Hex("violations-text-bytes", reinterpret_cast<uint8_t*>(text), sizeof text);
  // These two run on purpose after the library was initialized and used, to record what a late
  // call returns.
  Number("midi-backend-late", SorcomSelectMidiBackend("virtual"));
  Number("clear-late", SorcomVirtualClearDevices());
}

}  // namespace

int main(int argc, char** argv) {
  // The count is tested first, so argv[1] isn't used when it is missing. After the change of
  // directory a relative WAV_FILE is looked up from WORK_DIR, not from where the program was
  // started.
  if (argc != 3 || chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: parity_client WORK_DIR WAV_FILE\n");
    return 2;
  }
  Number("text-unknown", std::strlen(SorcomResultText(9999)) > 0);
  Number("initialize", SORCOMINITIALIZE());
  Number("synths", SORCOMGETSORVELLOSYNTHCOUNT());
  Number("references", SORCOMGETREFERENCECOUNT());
  g_status_message = SorcomRegisterWindowMessage("Sorcom Status Message");
  g_progress_message = SorcomRegisterWindowMessage("SORCOM PROGRESS MESSAGE");
  // Prints the distance between the two ids, not the ids themselves.
  Number("messages", g_progress_message - g_status_message);
  const uint16_t window = SorcomCreateWindow(&Window, nullptr);
  Number("window", window != 0);
  Number("owner-slot", SORCOMSETOWNER(77, window));
  Number("owner", SORCOMGETOWNER());
  Number("owner-window", SORCOMGETOWNERWINDOW() == window);
  // Both handlers are in place before the synth work starts, so boxes and pumps from that work are
  // recorded.
  SorcomSetMessageBoxHandler(&Box, nullptr);
  SorcomSetMessagePump(&Pump, nullptr);
  Number("attach", SorcomAttachClient());
  Number("detach", SorcomDetachClient());
  // One detach more than there were attaches, to record the result of the unmatched one.
  Number("detach-again", SorcomDetachClient());

  SORCOMGETALLDATABASEINFO(0);
  Number("programs", SORCOMGETNUMBEROFPROGRAMSINSYNTH(0));
  Number("bad-synth-programs", SORCOMGETNUMBEROFPROGRAMSINSYNTH(4));
  // The order of these groups matters: ScratchItems and Samples fill what Files saves, and
  // Emulator reads the log last, after the other groups have done their work.
  Records(0);
  Names(0);
  Strings(0);
  Reports(0);
  ScratchItems(0);
  SynthItems(0);
  Samples(0, argv[2]);
  Files(0);
  Emulator();

  Number("status-messages", g_status);
  Text("first-status", g_first_status.c_str());
  Number("progress-messages", g_progress);
  // The service pumps a client's messages at most every few milliseconds, not at every
  // yield, so only whether they were pumped is the same both ways.
  Number("pumped", g_pumps > 0);
  Number("boxes", static_cast<long long>(g_boxes.size()));
  for (const std::string& box : g_boxes) Text("box", box.c_str());
  SorcomDestroyWindow(window);
  return 0;
}
