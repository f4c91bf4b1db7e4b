// The service's memory under many downloads: one program downloads a 2 MB WAV file into
// emulated synth 0 through the service, again and again into the same sample number (so
// the synth holds one sample of it at a time), and prints the service's resident set after
// the first FIRST downloads and after all DOWNLOADS, with its peak, and their difference:
// it must stay within a few megabytes however many downloads there were.
//
//   sorcom_service_memory [DOWNLOADS] [FIRST] [DIR]
//
// $SORCOM_SERVICE must name the socket of a service of its own; DIR (default $TMPDIR or
// /tmp) takes the WAV file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sorcom/emulator.h"
#include "sorcom/host.h"
#include "sorcom/sorcom.h"

namespace {

long StatusKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      std::istringstream words(line.substr(field.size() + 1));
      long kb = -1;
      words >> kb;
      return kb;
    }
  }
  return -1;
}

// A mono 16-bit 44100 Hz WAV file of `bytes` data bytes.
bool WriteWav(const std::string& path, uint32_t bytes) {
  std::vector<uint8_t> file = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W', 'A', 'V',
                               'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                               1,   0,   0x44, 0xAC, 0,   0,   0x88, 0x58, 1,   0,   2,
                               0,   16,  0,    'd',  'a', 't', 'a',  0,    0,   0,   0};
  for (int i = 0; i < 4; ++i) {
    file[4 + i] = static_cast<uint8_t>((bytes + 36) >> (8 * i));
    file[40 + i] = static_cast<uint8_t>(bytes >> (8 * i));
  }
  file.resize(file.size() + bytes);
  for (uint32_t i = 0; i < bytes; ++i) file[44 + i] = static_cast<uint8_t>(i * 7);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int downloads = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int first = argc > 2 ? std::atoi(argv[2]) : 10;
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = argc > 3 ? argv[3] : (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
  const char* socket = std::getenv("SORCOM_SERVICE");
  if (socket == nullptr || socket[0] != '/' || downloads < first || first < 1) {
    std::fprintf(stderr,
                 "usage: SORCOM_SERVICE=SOCKET sorcom_service_memory [DOWNLOADS] [FIRST] [DIR]\n");
    return 2;
  }
  const std::string wav = dir + "/sorcom-memory-" + std::to_string(getpid()) + ".wav";
  constexpr uint32_t kBytes = 2u << 20;
  if (!WriteWav(wav, kBytes)) {
    std::fprintf(stderr, "cannot write %s\n", wav.c_str());
    return 1;
  }
  int result = 0;
  if (SORCOMGETSORVELLOSYNTHCOUNT() == 0) {
    std::fprintf(stderr, "no synth found\n");
    result = 1;
  }
  std::ifstream lock(std::string(socket) + ".lock");
  pid_t service = 0;
  lock >> service;
  if (result == 0 && service <= 0) {
    std::fprintf(stderr, "no service runs at %s\n", socket);
    result = 1;
  }
  long after_first = -1;
  for (int i = 1; result == 0 && i <= downloads; ++i) {
    if (SORCOMSENDWAVTOSAMPLESLOT(0, wav.c_str(), 60, 0, 400, -1) != 0) {
      std::fprintf(stderr, "download %d failed\n", i);
      result = 1;
    }
    if (i == first) after_first = StatusKb(service, "VmRSS");
  }
  std::vector<uint8_t> sample(kBytes);
  if (result == 0 && SorcomEmuGetSampleData(0, 400, sample.data(), sample.size()) != kBytes) {
    std::fprintf(stderr, "the synth does not hold the sample\n");
    result = 1;
  }
  if (result == 0) {
    const long after_all = StatusKb(service, "VmRSS");
    std::printf(
        "service resident after %d downloads of 2 MB: %ld kB; after %d: %ld kB (peak %ld kB); "
        "growth %ld kB\n",
        first, after_first, downloads, after_all, StatusKb(service, "VmHWM"),
        after_all - after_first);
  }
  unlink(wav.c_str());
  return result;
}
