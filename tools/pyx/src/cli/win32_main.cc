// The wide entry: arguments arrive in UTF-16 and become UTF-8, so names in
// Hangul survive whatever the ANSI code page.
#include <windows.h>

#include <string>
#include <vector>

#include "cli/run.h"
#include "text/wide_text.h"

// The entry mingw calls with -municode.
extern "C" int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> words;
  words.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    words.push_back(pyx::Utf8FromWide(argv[i]));
  }
  std::vector<char*> pointers;
  for (std::string& w : words) {
    pointers.push_back(w.data());
  }
  pointers.push_back(nullptr);
  return pyx::RunPyx(argc, pointers.data());
}
