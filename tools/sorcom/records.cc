// Item records described for people (see records.h).
#include "records.h"

namespace sorcom_tool {

Json DescribeRecord(const Bytes& r) {
  const std::optional<core::ItemHeader> h = core::ReadItemHeader(r);
  if (!h) return Json{{"bytes", r.size()}, {"valid", false}};
  Json doc{{"kind", core::KindName(h->kind)},
           {"number", h->number},
           {"name", Text(h->name)},
           {"bytes", r.size()},
           {"data_length", h->data_length}};
  if (const std::optional<core::ProgramLayers> p = core::ReadProgramLayers(r)) {
    doc["layers"] = p->layers;
    doc["keymaps"] = p->keymaps;
  } else if (h->kind == 1) {
    doc["sample_headers"] = core::KeymapHeaders(r);
  }
  return doc;
}

}  // namespace sorcom_tool
