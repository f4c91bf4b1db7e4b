// See sample_download.h.
//
// Order of one block: read it into the transmit buffer, send it, then the progress and
// status notifications, then the message pump. The block goes out before the
// notifications, because a notification handler may call back into the library and build
// its own message in the same transmit buffer.
#include "sample/sample_download.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "base/coding.h"
#include "frame/app.h"
#include "frame/notify.h"
#include "platform/files/paths.h"
#include "resources/strings.h"
#include "sample/sample_header.h"
#include "synth/commands.h"
#include "synth/synth.h"
#include "synth/transact.h"
#include "transport/sysex_transport.h"
#include "wave/wave_file.h"

namespace sorcom {
namespace {

constexpr size_t kDownloadHeaderRecord = 6;  // number u16, announced length u32
constexpr size_t kPercentPieceLimit = 255;

// Holds the synth's stream flag from the header to the trailer, and ends the stream on
// every way out (closing the ports then, when a close was put off during the stream).
class OpenStream {
 public:
  explicit OpenStream(CSynth& synth) : synth_(synth) {
    synth_.m_bDownloadOpen = true;
    ++synth_.app().m_nDownloadsOpen;
    // A caller waiting for the synth's turn finds the stream open and leaves.
    synth_.WakeFirstInLine();
  }
  ~OpenStream() {
    --synth_.app().m_nDownloadsOpen;
    synth_.EndDownloadStream();
  }
  OpenStream(const OpenStream&) = delete;
  OpenStream& operator=(const OpenStream&) = delete;

 private:
  CSynth& synth_;
};

void ShowStatus(CSorcomApp& app, const std::string& title, int percent) {
  if (app.m_hOwnerWnd == 0) return;  // nothing is sent, so nothing is formatted either
  std::string argument = title;
  AppendPercent(argument, percent, kPercentPieceLimit);
  NotifyStatus(app, kTextSendingSample, argument.c_str());
}

// Sends `n` zero bytes from the transmit buffer in pieces of at most one block. A piece
// that is refused does not end the padding: the synth still counts the announced length,
// so every piece is offered while the output is open.
void SendZeros(CSynth& synth, uint64_t n) {
  while (n > 0 && synth.m_hMidiOut != 0) {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(n, kDownloadBlockSize));
    std::memset(synth.m_pTransmit, 0, piece);
    SendStreamBytes(synth, synth.m_pTransmit, piece);
    n -= piece;
  }
}

// How long one wait for another thread's unit lasts before it is looked at again (its end
// wakes the wait at once).
constexpr uint32_t kUnitWaitMs = 1000;

}  // namespace

SampleUnit::SampleUnit(CSynth& synth) : synth_(synth) {
  const std::thread::id me = std::this_thread::get_id();
  const auto free = [&] {
    return synth_.m_nDownloadUnits == 0 || synth_.m_downloadUnitOwner == me;
  };
  while (!free()) synth_.app().lock().WaitWhileReleased(free, kUnitWaitMs);
  synth_.m_downloadUnitOwner = me;
  ++synth_.m_nDownloadUnits;
}

SampleUnit::~SampleUnit() {
  if (--synth_.m_nDownloadUnits == 0) {
    synth_.m_downloadUnitOwner = std::thread::id();
    synth_.app().lock().NotifyChanged();
  }
}

std::optional<uint32_t> DownloadableChannelLength(const CWaveFile& wave) {
  if (!HasUsableWaveFormat(wave)) return std::nullopt;
  const uint32_t channel_length = ChannelLength(wave);
  if (uint64_t{channel_length} + kDownloadTrailerZeros > 0xFFFFFFFFu) return std::nullopt;
  return channel_length;
}

bool DownloadSampleData(CWaveFile& wave, int number, int channel, int progress_start,
                        int progress_end, CSynth& synth) {
  CSorcomApp& app = synth.app();
  if (synth.m_pTransmit == nullptr || synth.m_bDownloadOpen) return false;
  if (number < 0 || number >= synth.m_bank.SampleHeaderLimit()) return false;
  // Before anything goes out: another thread's sample may be between its data and its
  // header.
  SampleUnit unit(synth);
  if (synth.m_bDownloadOpen || number >= synth.m_bank.SampleHeaderLimit()) return false;
  const std::optional<uint32_t> gated = DownloadableChannelLength(wave);
  if (!gated) return false;
  const uint32_t channel_length = *gated;
  const uint32_t announced = channel_length + kDownloadTrailerZeros;  // fits: gated

  const ReportPair memory = ReportFreeMemory(synth);
  if (!(memory.second > channel_length)) return false;

  app.transport().ENABLEAUDITION(0);
  uint8_t header[kDownloadHeaderRecord];
  EncodeFixed16(header, static_cast<uint16_t>(number));
  EncodeFixed32(header + 2, announced);
  const uint16_t header_length =
      BuildFrame(synth, kCommandDownloadHeader, header, sizeof header, false);
  if (header_length == 0 || Transact(synth, synth.m_pTransmit, header_length, 0, 0) == 0) {
    app.transport().ENABLEAUDITION(app.m_bAudition);
    return false;
  }

  const std::string title = LastPathComponent(wave.GetFileName());
  bool ok = true;
  {
    OpenStream stream(synth);
    ShowStatus(app, title, 0);

    const uint32_t blocks =
        std::max<uint32_t>(1, (channel_length + kDownloadBlockSize - 1) / kDownloadBlockSize);
    const double step = static_cast<double>(progress_end - progress_start) / blocks;
    double position = progress_start;

    WaveReadRequest request;
    request.remaining = channel_length;
    request.capacity = kDownloadBlockSize;
    request.channel = static_cast<int16_t>(channel);
    uint64_t owed = channel_length;  // data bytes the synth still expects
    uint32_t k = 0;
    while (owed > 0) {
      request.buffer = synth.m_pTransmit;  // again each time: nothing held across a yield
      wave.ReadChunk(request);
      const bool delivered = (request.status == kWaveOk || request.status == kWaveLastBlock) &&
                             request.delivered > 0 && request.delivered <= owed;
      if (!delivered) {
        // Nothing usable came while data remain: the rest goes out as silence.
        ok = false;
        SendZeros(synth, owed);
        break;
      }
      if (SendStreamBytes(synth, synth.m_pTransmit, request.delivered) == 0) {
        // The synth did not take the block: it still expects it and the rest, so the stream
        // is completed with zero bytes in their place.
        ok = false;
        SendZeros(synth, owed);
        break;
      }
      owed -= request.delivered;
      position += step;
      NotifyProgress(app, std::min(static_cast<int32_t>(std::ceil(position)), progress_end), 100);
      ShowStatus(app, title, std::min(MulDiv(static_cast<int32_t>(k), 100, blocks), 100));
      ++k;
      app.PumpMessages();
    }
    uint8_t* trailer = synth.m_pTransmit;
    std::memset(trailer, 0, kDownloadTrailerZeros);
    trailer[kDownloadTrailerZeros] = 0xF7;
    if (SendStreamBytes(synth, trailer, kDownloadTrailerZeros + 1) == 0) ok = false;
  }
  ShowStatus(app, title, 100);
  NotifyProgress(app, progress_end, 100);
  app.PumpMessages();
  app.YieldingWait(static_cast<uint32_t>(static_cast<int32_t>(app.values.sample_delay)));
  app.transport().ENABLEAUDITION(app.m_bAudition);
  return ok;
}

}  // namespace sorcom
