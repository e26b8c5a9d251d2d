// The profile-file reader over any file: what it reads is well-formed UTF-8
// in single lines, keys without "="; and what it read, written back into a
// new file, reads back the same, unless the file cannot hold it as written
// (a line break or a key that starts with "[", which the writer refuses).
// Names and keys that differ only in ASCII case are one name to the writer,
// as to the platform's profile functions, so such files are only read.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "config/config_ini.h"
#include "config/utf8.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "scratch_folder.h"

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lower;
}

bool IsSingleLine(std::string_view text) {
  return text.find('\n') == std::string_view::npos;
}

bool Writable(std::string_view text) {
  return text.find('\r') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = wendrel::fuzz::ScratchFolder();
  wendrel::ConfigIni source;
  const std::string path = source.SetPath(folder, "read", "");
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data),
               static_cast<std::streamsize>(size));
  }
  const wendrel::IniSections sections = source.Read();

  bool canHold = true;
  bool distinctNames = true;
  std::set<std::string> names;
  for (const auto& [name, entries] : sections) {
    FUZZ_CHECK(!entries.empty());
    FUZZ_CHECK(wendrel::IsValidUtf8(name) && IsSingleLine(name));
    canHold = canHold && Writable(name);
    distinctNames = names.insert(Lower(name)).second && distinctNames;
    std::set<std::string> keys;
    for (const auto& [key, value] : entries) {
      FUZZ_CHECK(wendrel::IsValidUtf8(key) && IsSingleLine(key));
      FUZZ_CHECK(wendrel::IsValidUtf8(value) && IsSingleLine(value));
      FUZZ_CHECK(key.find('=') == std::string::npos);
      canHold = canHold && Writable(key) && Writable(value) &&
                (key.empty() || key.front() != '[');
      distinctNames = keys.insert(Lower(key)).second && distinctNames;
    }
  }
  if (sections.empty() || !distinctNames) {
    return 0;
  }
  wendrel::ConfigIni copy;
  copy.SetPath(folder, "copy", "");
  const int32_t written = copy.Replace(sections);
  FUZZ_CHECK((written == 0) == canHold);
  if (written == 0) {
    FUZZ_CHECK(copy.Read() == sections);
  }
  return 0;
}
