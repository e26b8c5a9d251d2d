// Which front a selection uses on Windows: the window, unless the process
// asks for the console with TAVLO_DIALOG_FRONT=console; the console too
// where no window can be made (a service's window station, no desktop).
// With neither, nobody is asked.
#include <windows.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "base/ascii.h"
#include "base/wide_text.h"
#include "front.h"

namespace tavlo {
namespace {

bool AsksForConsole() {
  std::array<wchar_t, 16> value{};
  const DWORD n = GetEnvironmentVariableW(L"TAVLO_DIALOG_FRONT", value.data(),
                                          static_cast<DWORD>(value.size()));
  if (n == 0 || n >= value.size()) {
    return false;
  }
  const std::string text =
      wendrel::base::Utf8FromWide(std::wstring_view(value.data(), n));
  return wendrel::base::EqualsIgnoringCase(text, "console");
}

}  // namespace

Fronts OpenFront() {
  if (!AsksForConsole()) {
    if (std::unique_ptr<FormFront> window = OpenWindowFront()) {
      return {nullptr, std::move(window)};
    }
  }
  return {OpenTtyFront(), nullptr};
}

}  // namespace tavlo
