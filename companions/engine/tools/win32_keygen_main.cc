// The arguments arrive as UTF-16; npki-keygen works in UTF-8 (names of the
// certificate and paths with Hangul survive whatever the ANSI code page).
#include <windows.h>

#include <string>
#include <vector>

#include "base/wide_text.h"
#include "keygen_main.h"

// The program entry of -municode.
extern "C" int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    args.push_back(wendrel::base::Utf8FromWide(argv[i]));
  }
  std::vector<char*> pointers;
  for (std::string& a : args) {
    pointers.push_back(a.data());
  }
  pointers.push_back(nullptr);
  return qor::keygen::Run(argc, pointers.data());
}
