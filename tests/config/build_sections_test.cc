// Turning the caller's records into sections.
#include "config/build_sections.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/error_codes.h"

namespace wendrel {
namespace {

TEST(BuildSectionsTest, GroupsOfRecords) {
  const std::vector<ConfigRecord> kRecords = {
      {"A", "a1", "1"}, {"A-ignored", "a2", "2"}, {"B", "b1", "3"},
      {"A", "a3", "4"}, {"C", "c1", "5"},
  };
  struct Case {
    const char* name;
    std::vector<int32_t> counts;
    IniSections expected;
  };
  const Case kCases[] = {
      // Only the first record of a group names it.
      {"two groups",
       {2, 1},
       {{"A", {{"a1", "1"}, {"a2", "2"}}}, {"B", {{"b1", "3"}}}}},
      // A count of 0 uses up no record: the next group takes its name from
      // the same record, and here replaces the empty one.
      {"a count of 0 first", {0, 2}, {{"A", {{"a1", "1"}, {"a2", "2"}}}}},
      {"a negative count is a count of 0", {-5, 1}, {{"A", {{"a1", "1"}}}}},
      {"a count of 0 named by the next record",
       {2, 0},
       {{"A", {{"a1", "1"}, {"a2", "2"}}}, {"B", {}}}},
      // The later group of a name replaces the earlier one.
      {"two groups of one name",
       {2, 1, 1},
       {{"A", {{"a3", "4"}}}, {"B", {{"b1", "3"}}}}},
      {"no sections", {}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    IniSections out = {{"stale", {}}};
    EXPECT_EQ(
        BuildSections(kRecords.data(), static_cast<int32_t>(c.counts.size()),
                      c.counts.data(), &out),
        kSuccess);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(BuildSectionsTest, SectionCountBelowOneReadsNothing) {
  IniSections out = {{"stale", {}}};
  EXPECT_EQ(BuildSections(nullptr, -1, nullptr, &out), kSuccess);
  EXPECT_TRUE(out.empty());
}

TEST(BuildSectionsTest, NullFieldsThatAreReadRefuseTheRecords) {
  struct Case {
    const char* name;
    std::vector<ConfigRecord> records;
    std::vector<int32_t> counts;
    int32_t code;
  };
  const Case kCases[] = {
      {"null section name of a group", {{nullptr, "k", "v"}}, {1}, 1050},
      {"null key", {{"A", nullptr, "v"}}, {1}, 1050},
      {"null value", {{"A", "k", nullptr}}, {1}, 1050},
      {"null value in a later record",
       {{"A", "k", "v"}, {"A", "j", nullptr}},
       {2},
       1050},
      // Section fields other than a group's first are never read.
      {"null section name inside a group",
       {{"A", "k", "v"}, {nullptr, "j", "w"}},
       {2},
       0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    IniSections out;
    EXPECT_EQ(
        BuildSections(c.records.data(), static_cast<int32_t>(c.counts.size()),
                      c.counts.data(), &out),
        c.code);
    EXPECT_EQ(out.empty(), c.code != 0);
  }
}

}  // namespace
}  // namespace wendrel
