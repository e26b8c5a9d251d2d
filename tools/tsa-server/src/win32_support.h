// What the server's Windows files share: a handle holder, and paths from
// the ANSI code page (in which main() receives its arguments) as UTF-16.
#ifndef TSA_SERVER_WIN32_SUPPORT_H_
#define TSA_SERVER_WIN32_SUPPORT_H_

#include <windows.h>

#include <string>
#include <utility>

#include "base/wide_text.h"

namespace tsa {

inline std::wstring WideFromAnsi(const std::string& ansi) {
  return wendrel::base::WideFromCodePage(ansi, CP_ACP, false)
      .value_or(std::wstring());
}

// A Windows handle that is closed when its holder goes.
class WinHandle {
 public:
  WinHandle() = default;
  explicit WinHandle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~WinHandle() {
    if (h_ != nullptr) {
      CloseHandle(h_);
    }
  }
  WinHandle(WinHandle&& other) noexcept
      : h_(std::exchange(other.h_, nullptr)) {}
  WinHandle& operator=(WinHandle&& other) noexcept {
    if (this != &other) {
      if (h_ != nullptr) {
        CloseHandle(h_);
      }
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  WinHandle(const WinHandle&) = delete;
  WinHandle& operator=(const WinHandle&) = delete;

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace tsa

#endif  // TSA_SERVER_WIN32_SUPPORT_H_
