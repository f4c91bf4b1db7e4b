// Rendering of command documents as text tables, records and JSON.
#include "output.h"

#include <algorithm>
#include <sstream>

namespace sorcom_tool {
namespace {

// Renders a command's document either as text for people or as one line of JSON. RenderText picks
// the form from the value: an array goes to RenderTable, an object is split by Flatten into name
// lines and nested tables, and a scalar is printed alone. CellText turns values into text for all
// three. Table builds rows keyed by column name, which RenderTable looks up again by the same
// names.
std::string Heading(const std::string& key) {
  std::string h = key;
  std::replace(h.begin(), h.end(), '_', ' ');
  return h;
}

std::string CellText(const Json& v) {
  if (v.is_null()) return "-";
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "yes" : "no";
  if (v.is_array()) {
    std::string s;
    // Elements are converted by the same rules and joined by spaces: [1, null, true] gives "1 -
    // yes".
    for (const Json& e : v) s += (s.empty() ? "" : " ") + CellText(e);
    return s;
  }
  return v.dump();
}

void RenderTable(const Json& rows, std::vector<std::string> columns, std::ostream& out) {
  if (columns.empty() && !rows.empty() && rows.front().is_object()) {
    for (auto it = rows.front().begin(); it != rows.front().end(); ++it)
      columns.push_back(it.key());
  }
  std::vector<size_t> width(columns.size());
  std::vector<bool> numeric(columns.size(), !rows.empty());
  std::vector<std::vector<std::string>> cells;
  for (size_t c = 0; c < columns.size(); ++c) width[c] = Heading(columns[c]).size();
  for (const Json& row : rows) {
    std::vector<std::string> line;
    for (size_t c = 0; c < columns.size(); ++c) {
      const Json& v = row.contains(columns[c]) ? row.at(columns[c]) : Json();
      if (!v.is_number() && !v.is_null()) numeric[c] = false;
      line.push_back(CellText(v));
      width[c] = std::max(width[c], line.back().size());
    }
    cells.push_back(std::move(line));
  }
  auto emit = [&](const std::vector<std::string>& line) {
    std::string s;
    for (size_t c = 0; c < line.size(); ++c) {
      const size_t pad = width[c] - line[c].size();
      const bool last = c + 1 == line.size();
      if (numeric[c]) {
        s += std::string(pad, ' ') + line[c];
      } else {
        s += line[c] + (last ? "" : std::string(pad, ' '));
      }
      if (!last) s += "  ";
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out << s << '\n';
  };
  std::vector<std::string> head;
  for (const auto& c : columns) head.push_back(Heading(c));
  emit(head);
  for (const auto& line : cells) emit(line);
}

void Flatten(const Json& object, const std::string& prefix,
             std::vector<std::pair<std::string, std::string>>& lines,
             std::vector<std::pair<std::string, const Json*>>& tables) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string name = prefix + Heading(it.key());
    const Json& v = it.value();
    if (v.is_object()) {
      Flatten(v, name + ".", lines, tables);
    } else if (v.is_array() && !v.empty() && v.front().is_object()) {
      // Stores a pointer into the document, which must outlive the list. An empty array falls to
      // the branch below and becomes a line without text.
      tables.emplace_back(name, &v);
    } else {
      lines.emplace_back(name, CellText(v));
    }
  }
}

}  // namespace

void Table::Add(std::initializer_list<Json> cells) {
  Json row = Json::object();
  size_t c = 0;
  for (const Json& cell : cells) {
    // Surplus cells are dropped; missing ones leave their key out of the row.
    if (c < columns_.size()) row[columns_[c++]] = cell;
  }
  rows_.push_back(std::move(row));
}

void RenderText(const Document& doc, std::ostream& out) {
  const Json& v = doc.value;
  if (v.is_null()) return;
  if (v.is_array()) {
    RenderTable(v, doc.columns, out);
    return;
  }
  if (!v.is_object()) {
    out << CellText(v) << '\n';
    return;
  }
  std::vector<std::pair<std::string, std::string>> lines;
  std::vector<std::pair<std::string, const Json*>> tables;
  Flatten(v, "", lines, tables);
  size_t width = 0;
  for (const auto& [k, _] : lines) width = std::max(width, k.size());
  for (const auto& [k, text] : lines) {
    // Texts start two columns after the longest name: with width 6, a name of 4 gets 4 spaces.
    out << k << (text.empty() ? "" : std::string(width - k.size() + 2, ' ') + text) << '\n';
  }
  for (const auto& [k, rows] : tables) {
    // Comparing addresses finds the first table, which gets no blank line when nothing precedes
    // it.
    out << (lines.empty() && &k == &tables.front().first ? "" : "\n") << k << ":\n";
    RenderTable(*rows, {}, out);
  }
}

void RenderJson(const Document& doc, std::ostream& out) {
  out << (doc.value.is_null() ? Json::object() : doc.value)
             .dump(-1, ' ', false, Json::error_handler_t::replace)
      << '\n';
}

Json Text(const std::string& bytes) {
  // Round-trip through dump with replacement so that the stored string is valid UTF-8.
  const std::string quoted = Json(bytes).dump(-1, ' ', false, Json::error_handler_t::replace);
  return Json::parse(quoted);
}

}  // namespace sorcom_tool
