// The wire numbers of the export table against the recorded list: a number once given
// stays its export's for good, and is never given to another, also after that export
// is taken out. The lookup by number finds each export and nothing where none is.
#include "service/export_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "service/protocol.h"

namespace sorcom::service {
namespace {

constexpr const char* kRecord = SORCOM_TEST_SOURCE_DIR "/service/export_numbers.txt";

// The recorded "NAME = NUMBER" lines, by name; a line that does not parse fails the test.
std::map<std::string, long> Recorded() {
  std::ifstream in(kRecord);
  EXPECT_TRUE(in.is_open()) << kRecord;
  std::map<std::string, long> numbers;
  std::set<long> taken;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, equals;
    long number = -1;
    fields >> name >> equals >> number;
    if (equals != "=" || number < 0 || !fields.eof()) {
      ADD_FAILURE() << "not a 'NAME = NUMBER' line: " << line;
      continue;
    }
    EXPECT_TRUE(numbers.emplace(name, number).second) << name << " is recorded twice";
    EXPECT_TRUE(taken.insert(number).second) << "number " << number << " is recorded twice";
  }
  return numbers;
}

TEST(ExportList, EveryExportKeepsItsRecordedNumber) {
  const std::map<std::string, long> recorded = Recorded();
  ASSERT_FALSE(recorded.empty());
  for (const ExportFacts& e : kExportFacts) {
    const auto found = recorded.find(e.name);
    if (found == recorded.end()) {
      ADD_FAILURE() << e.name << " has no recorded number: add '" << e.name << " = " << e.number
                    << "' to " << kRecord
                    << " (the next free number; a recorded one belongs to its export)";
      continue;
    }
    EXPECT_EQ(e.number, found->second) << e.name << " changed its wire number";
  }
}

TEST(ExportList, ANumberFindsItsExportAndNoOther) {
  std::set<uint32_t> numbers;
  for (const ExportFacts& e : kExportFacts) {
    numbers.insert(e.number);
    const ExportFacts* found = ExportNumbered(e.number);
    ASSERT_NE(found, nullptr) << e.name;
    EXPECT_STREQ(found->name, e.name);
  }
  EXPECT_EQ(numbers.size(), std::size(kExportFacts));
  for (uint32_t op = 0; op <= kExportNumberEnd; ++op) {
    if (numbers.count(op) == 0) {
      EXPECT_EQ(ExportNumbered(op), nullptr) << op;
    }
  }
  EXPECT_EQ(ExportNumbered(static_cast<uint32_t>(HostOp::kCreateWindow)), nullptr);
}

}  // namespace
}  // namespace sorcom::service
