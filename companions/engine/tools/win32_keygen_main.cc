// The arguments arrive as UTF-16; npki-keygen works in UTF-8 (names of the
// certificate and paths with Hangul survive whatever the ANSI code page).
#include <windows.h>

#include <string>
#include <vector>

#include "keygen_main.h"

namespace {

std::string Utf8(const wchar_t* wide) {
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) {
    return {};
  }
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

}  // namespace

// The program entry of -municode.
extern "C" int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    args.push_back(Utf8(argv[i]));
  }
  std::vector<char*> pointers;
  for (std::string& a : args) {
    pointers.push_back(a.data());
  }
  pointers.push_back(nullptr);
  return qor::keygen::Run(argc, pointers.data());
}
