// Item record fields, and record files.
#include "records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "command.h"
#include "failure.h"
#include "platform/files/replace_file.h"

namespace sorcom_tool {
namespace {

constexpr size_t kHeaderSize = 22;

bool Has(const Bytes& r, size_t offset, size_t width) { return offset + width <= r.size(); }

const char* KindName(unsigned kind) {
  switch (kind) {
    case 1:
      return "keymap";
    case 2:
      return "sample header";
    case 3:
      return "program";
    default:
      return "unknown";
  }
}

}  // namespace

void CutToOwnLength(Bytes& record) {
  if (!Has(record, 0, kHeaderSize)) return;
  const size_t own = kHeaderSize + Le16(record.data() + 4);
  if (own < record.size()) record.resize(own);
}

std::string RecordName(const Bytes& record) {
  if (!Has(record, 6, 16)) return "";
  const char* p = reinterpret_cast<const char*>(record.data() + 6);
  return std::string(p, strnlen(p, 16));
}

std::string EntryName(const uint8_t* entry) {
  const char* p = reinterpret_cast<const char*>(entry + 2);
  return std::string(p, strnlen(p, 16));
}

Json DescribeRecord(const Bytes& r) {
  if (!Has(r, 0, kHeaderSize)) return Json{{"bytes", r.size()}, {"valid", false}};
  const unsigned kind = r[0];
  Json doc{{"kind", KindName(kind)},
           {"number", Le16(r.data() + 2)},
           {"name", Text(RecordName(r))},
           {"bytes", r.size()},
           {"data_length", Le16(r.data() + 4)}};
  if (kind == 3 && Has(r, 24, 1)) {
    Json keymaps = Json::array();
    const unsigned layers = r[24];
    for (unsigned i = 0; i < layers && Has(r, 26 + 2 * i, 2); ++i) {
      const size_t layer = kHeaderSize + Le16(r.data() + 26 + 2 * i);
      if (Has(r, layer + 10, 2)) keymaps.push_back(Le16(r.data() + layer + 10));
    }
    doc["layers"] = layers;
    doc["keymaps"] = keymaps;
  } else if (kind == 1) {
    Json headers = Json::array();
    for (size_t at = 24; Has(r, at, 4); at += 4) headers.push_back(Le16(r.data() + at + 2));
    doc["sample_headers"] = headers;
  }
  return doc;
}

Bytes ReadFileBytes(const std::string& path, size_t limit) {
  RequireReadableFile(path);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure(path + ": " + std::strerror(errno));
  Bytes bytes;
  uint8_t buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      close(fd);
      throw Failure(path + ": " + std::strerror(err));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
    if (bytes.size() > limit) {
      close(fd);
      throw Failure(path + ": larger than any item record (" + std::to_string(limit) + " bytes)");
    }
  }
  close(fd);
  return bytes;
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  sorcom::FileError error = sorcom::FileError::kNone;
  if (!sorcom::ReplaceFileContents(sorcom::DefaultFileSystem(), path, bytes.data(), bytes.size(),
                                   &error)) {
    throw Failure(path + ": " + sorcom::FileErrorText(error));
  }
}

}  // namespace sorcom_tool
