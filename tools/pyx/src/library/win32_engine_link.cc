#include <wendrelPyx.h>
#include <windows.h>

#include <cstring>

#include "engine_link.h"
#include "wide_text.h"

namespace pyx {
namespace {

// The Engine the library loaded from its folder, found without taking a
// reference (the library keeps it loaded until Destroy); its entries by
// ordinal, as the library calls them.
void* EngineEntry(int ordinal) {
  const std::wstring path = WideFromUtf8(LibraryFolder() + "\\QorModule64.dll");
  HMODULE engine = path.empty() ? nullptr : GetModuleHandleW(path.c_str());
  if (engine == nullptr) {
    return nullptr;
  }
  FARPROC entry = GetProcAddress(engine, MAKEINTRESOURCEA(ordinal));
  void* address = nullptr;
  static_assert(sizeof address == sizeof entry);
  std::memcpy(&address, &entry, sizeof address);
  return address;
}

std::optional<std::string> Answer(const char* text) {
  if (text == nullptr) {
    return std::nullopt;
  }
  return std::string(text);
}

}  // namespace

std::string LibraryFolder() {
  HMODULE library = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&Initialize), &library)) {
    return ".";
  }
  // A cut name would name another folder: grow until the whole name fits.
  std::wstring name(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetModuleFileNameW(library, name.data(),
                                       static_cast<DWORD>(name.size()));
    if (n == 0) {
      return ".";
    }
    if (n < name.size()) {
      name.resize(n);
      break;
    }
    name.resize(name.size() * 2);
  }
  const std::size_t slash = name.find_last_of(L"\\/");
  return slash == std::wstring::npos ? "."
                                     : Utf8FromWide(name.substr(0, slash));
}

std::optional<std::string> EngineCertificateList() {
  using List = const char* (*)(const char*, const char*);
  auto list = reinterpret_cast<List>(EngineEntry(8));
  if (list == nullptr) {
    return std::nullopt;
  }
  return Answer(list("", ""));
}

std::optional<std::string> EngineLastFailure() {
  using Last = const char* (*)();
  auto last = reinterpret_cast<Last>(EngineEntry(67));
  if (last == nullptr) {
    return std::nullopt;
  }
  return Answer(last());
}

}  // namespace pyx
