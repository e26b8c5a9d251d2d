// BuildSections over random records: the records array holds exactly the
// records that the counts make it read (so any read beyond them is caught by
// AddressSanitizer), fields may be null, and the sections built are those
// that the grouping rules give: group i is named by the record where it
// starts, takes the next entryCounts[i] records, and replaces an earlier
// group of the same name.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "byte_reader.h"
#include "common/error_codes.h"
#include "config/build_sections.h"
#include "fuzz_check.h"
#include "fuzz_target.h"

namespace {

constexpr uint32_t kMaxSections = 8;
constexpr int32_t kMaxCount = 6;

// A field of a record: null, or one of a few short texts (so that names
// repeat), or a text of the input's own.
std::optional<std::string> Field(wendrel::fuzz::ByteReader& input) {
  static constexpr const char* kTexts[] = {
      "Server_Info", "Server_1", "CERTIFICATE", "Count", "", "a"};
  uint32_t choice = input.Below(8);
  if (choice == 0) {
    return std::nullopt;
  }
  if (choice <= 6) {
    return std::string(kTexts[choice - 1]);
  }
  // The fields are C texts: whatever follows a NUL is not part of them.
  std::string text = input.Text(16);
  return text.substr(0, text.find('\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wendrel::fuzz::ByteReader input(data, size);
  const int32_t sectionCount =
      static_cast<int32_t>(input.Below(kMaxSections + 2)) - 1;
  std::vector<int32_t> counts;
  size_t needed = 0;  // records the grouping reads
  size_t next = 0;
  for (int32_t i = 0; i < sectionCount; ++i) {
    int32_t count =
        static_cast<int32_t>(input.Below(2 * kMaxCount + 1)) - kMaxCount / 2;
    if (input.Byte() == 0xFF) {
      count = input.Int32() < 0 ? INT32_MIN : -1;  // the extremes below 1
    }
    counts.push_back(count);
    needed = std::max(needed, next + 1);
    if (count > 0) {
      next += static_cast<size_t>(count);
      needed = std::max(needed, next);
    }
  }
  std::vector<std::optional<std::string>> texts;
  for (size_t i = 0; i < 3 * needed; ++i) {
    texts.push_back(Field(input));
  }
  // Exactly needed records, on the heap: one more read is out of bounds.
  auto records = std::make_unique<ConfigRecord[]>(std::max<size_t>(needed, 1));
  for (size_t i = 0; i < needed; ++i) {
    auto pointer = [&](size_t field) {
      return texts[3 * i + field] ? texts[3 * i + field]->c_str() : nullptr;
    };
    records[i] = {pointer(0), pointer(1), pointer(2)};
  }

  wendrel::IniSections built;
  built["stale"] = {{"k", "v"}};
  const int32_t code =
      wendrel::BuildSections(records.get(), sectionCount,
                             counts.empty() ? nullptr : counts.data(), &built);

  // What the grouping rules give, or nullopt when a field they read is null.
  std::optional<wendrel::IniSections> expected = wendrel::IniSections();
  next = 0;
  for (int32_t i = 0; i < sectionCount && expected; ++i) {
    const auto& name = texts[3 * next];
    if (!name) {
      expected.reset();
      break;
    }
    wendrel::IniEntries entries;
    for (int32_t j = 0; j < counts[i]; ++j, ++next) {
      const auto& key = texts[3 * next + 1];
      const auto& value = texts[3 * next + 2];
      if (!key || !value) {
        expected.reset();
        break;
      }
      entries.emplace_back(*key, *value);
    }
    if (expected) {
      (*expected)[*name] = std::move(entries);
    }
  }
  if (sectionCount < 1) {
    FUZZ_CHECK(code == wendrel::kSuccess && built.empty());
  } else if (!expected) {
    FUZZ_CHECK(code == wendrel::kNullArgument && built.empty());
  } else {
    FUZZ_CHECK(code == wendrel::kSuccess && built == *expected);
  }
  return 0;
}
