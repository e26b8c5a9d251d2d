// The content of a profile file in memory, the same on every system; the
// backends read and replace the file.
#include <algorithm>

#include "base/wipe.h"
#include "platform/profile_file.h"

namespace wendrel::platform {
namespace {

// The content may hold an account password.
void Wipe(std::string& text) { base::WipeBytes(text.data(), text.size()); }

// Locale-independent: only A to Z fold, so UTF-8 bytes never match others.
char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // The four-iterator form also compares lengths, so "Key" does not match "Keys".
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return AsciiLower(x) == AsciiLower(y);
  });
}

bool IsHeader(std::string_view line) {
  // "[]" passes as a section with an empty name. The size test comes first because front() and
  // back() need a non-empty line.
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

std::string_view KeyOf(std::string_view line) {
  // Without a "=", find gives npos and the whole line is the key, so WriteKey can turn a bare
  // "key" into "key=value".
  return line.substr(0, line.find('='));
}

}  // namespace

ProfileFile::~ProfileFile() {
  for (Section& section : sections_) {
    for (std::string& line : section.lines) {
      Wipe(line);
    }
  }
}

void ProfileFile::Parse(std::string_view content) {
  sections_.clear();
  std::string_view rest = content;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // The last line may lack its line feed. npos + 1 would wrap to 0, remove nothing and keep the
    // loop running forever.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (IsHeader(line)) {
      sections_.push_back(
          {std::string(line.substr(1, line.size() - 2)), true, {}});
      continue;
    }
    if (sections_.empty()) {
      // Lines before the first header, blank ones included, go into a section without a header.
      // hasHeader tells it apart from a real "[]", whose name is empty too.
      sections_.push_back({std::string(), false, {}});
    }
    sections_.back().lines.emplace_back(line);
  }
}

void ProfileFile::RemoveSection(std::string_view section) {
  std::erase_if(sections_, [&](const Section& candidate) {
    return candidate.hasHeader &&
           EqualIgnoringAsciiCase(candidate.name, section);
  });
}

void ProfileFile::WriteKey(std::string_view section, std::string_view key,
                           std::string_view value) {
  Section* target = nullptr;
  for (Section& candidate : sections_) {
    if (candidate.hasHeader &&
        EqualIgnoringAsciiCase(candidate.name, section)) {
      target = &candidate;
      break;
    }
  }
  if (target == nullptr) {
    target = &sections_.emplace_back(Section{std::string(section), true, {}});
  }
  std::vector<std::string>& lines = target->lines;
  for (std::string& line : lines) {
    // A blank line has an empty key and would otherwise be overwritten when key is empty.
    if (!line.empty() && EqualIgnoringAsciiCase(KeyOf(line), key)) {
      // KeyOf returns a view into line, so the key is copied out before Wipe zeroes those bytes.
      std::string replaced(KeyOf(line));
      replaced.append("=").append(value);
      Wipe(line);
      line = std::move(replaced);
      return;
    }
  }
  // Blank lines that end a section stay between it and the next header.
  auto position = lines.end();
  // With the lines "a=1", "", "" position stops at index 1, right after "a=1". A section of blank
  // lines only gets the new line at its front.
  while (position != lines.begin() && (position - 1)->empty()) {
    --position;
  }
  std::string line(key);
  line.append("=").append(value);
  lines.insert(position, std::move(line));
}

std::vector<std::string> ProfileFile::SectionNames() const {
  std::vector<std::string> names;
  for (const Section& section : sections_) {
    // This comparison is exact, so "Main" and "main" are both listed, although WriteKey treats
    // them as one name and changes whichever comes first.
    if (section.hasHeader &&
        std::find(names.begin(), names.end(), section.name) == names.end()) {
      names.push_back(section.name);
    }
  }
  return names;
}

std::vector<std::string> ProfileFile::SectionLines(
    std::string_view section) const {
  std::vector<std::string> lines;
  for (const Section& candidate : sections_) {
    if (!candidate.hasHeader || candidate.name != section) {
      continue;
    }
    for (const std::string& line : candidate.lines) {
      if (!line.empty()) {
        lines.push_back(line);
      }
    }
  }
  return lines;
}

// Each line gets a "\n", even a last one that was loaded without it: "[a]\r\nk=1" is written back
// as "[a]\nk=1\n". Blank lines and repeated sections keep their places.
std::string ProfileFile::Serialise() const {
  std::string content;
  for (const Section& section : sections_) {
    if (section.hasHeader) {
      content.append("[").append(section.name).append("]\n");
    }
    for (const std::string& line : section.lines) {
      content.append(line).push_back('\n');
    }
  }
  return content;
}

}  // namespace wendrel::platform
