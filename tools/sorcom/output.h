// What a command prints: one document, shown as aligned text by default or as one JSON
// document with --json. Lists are tables (a JSON array of objects whose keys are the
// column names, in column order); reports are records (a JSON object). Numbers stay
// numbers and names stay strings in both forms.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace sorcom_tool {

using Json = nlohmann::ordered_json;

struct Document {
  Json value;                        // null: the command has nothing to show
  std::vector<std::string> columns;  // the column order of a table (value is an array)
};

// Builds a table row by row; the columns are known even when no row is added.
class Table {
 public:
  explicit Table(std::vector<std::string> columns) : columns_(std::move(columns)) {}
  void Add(std::initializer_list<Json> cells);
  // A row given as an object keyed by column name.
  void AddRow(Json row) { rows_.push_back(std::move(row)); }
  Document Done() const { return Document{rows_, columns_}; }

 private:
  std::vector<std::string> columns_;
  Json rows_ = Json::array();
};

// A record document from an object.
inline Document Record(Json object) { return Document{std::move(object), {}}; }

// Text form: a table as aligned columns under a heading line; a record as aligned
// "name  value" lines, nested objects with dotted names, nested tables after a heading.
void RenderText(const Document& doc, std::ostream& out);
// JSON form: the document on one line, then a newline ("null" documents print {}).
void RenderJson(const Document& doc, std::ostream& out);

// A JSON string of arbitrary bytes: invalid UTF-8 is replaced, so names read from a
// synth or a file can always be printed.
Json Text(const std::string& bytes);

}  // namespace sorcom_tool
