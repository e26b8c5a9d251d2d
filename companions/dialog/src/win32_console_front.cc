// The terminal front on Windows: reads CONIN$ and writes CONOUT$, never the
// process's standard handles, so it works while they are redirected. Text
// goes through the wide console calls, so names in Hangul show whatever the
// console's code page, and a password typed in any script reaches the
// Engine as UTF-8.
#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "base/wide_text.h"
#include "base/wipe.h"
#include "front.h"
#include "line_front.h"

namespace tavlo {
namespace {

constexpr std::size_t kMaxLine = 256;
constexpr wchar_t kCtrlC = 0x03;
constexpr wchar_t kCtrlD = 0x04;
constexpr wchar_t kCtrlU = 0x15;
constexpr wchar_t kCtrlZ = 0x1a;  // the console's end of input

class ConsoleHandle {
 public:
  explicit ConsoleHandle(HANDLE h) : h_(h) {}
  ~ConsoleHandle() {
    if (valid()) {
      CloseHandle(h_);
    }
  }
  ConsoleHandle(const ConsoleHandle&) = delete;
  ConsoleHandle& operator=(const ConsoleHandle&) = delete;
  HANDLE get() const { return h_; }
  HANDLE release() { return std::exchange(h_, nullptr); }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

// Puts the console's input mode back however a read ends.
class ConsoleModeGuard {
 public:
  ConsoleModeGuard(HANDLE h, DWORD saved) : h_(h), saved_(saved) {}
  ~ConsoleModeGuard() { SetConsoleMode(h_, saved_); }
  ConsoleModeGuard(const ConsoleModeGuard&) = delete;
  ConsoleModeGuard& operator=(const ConsoleModeGuard&) = delete;

 private:
  HANDLE h_;
  DWORD saved_;
};

HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     0, nullptr);
}

// Appends one code point as UTF-8; false when the buffer is full.
bool AppendCodePoint(SecretBuffer& out, char32_t c) {
  char bytes[4];
  int n = 0;
  if (c < 0x80) {
    bytes[n++] = static_cast<char>(c);
  } else if (c < 0x800) {
    bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  // All or nothing, so a full buffer never holds half a character.
  if (out.size() + static_cast<std::size_t>(n) + 1 > SecretBuffer::kCapacity) {
    wendrel::base::WipeBytes(bytes, sizeof bytes);
    return false;
  }
  for (int i = 0; i < n; ++i) {
    out.Append(bytes[i]);
  }
  wendrel::base::WipeBytes(bytes, sizeof bytes);
  return true;
}

// Backspace takes back the whole last character, not one of its bytes.
void PopCharacter(SecretBuffer& out) {
  while (out.size() > 0 &&
         (static_cast<unsigned char>(out.c_str()[out.size() - 1]) & 0xC0) ==
             0x80) {
    out.PopBack();
  }
  out.PopBack();
}

class ConsoleFront final : public LineFront {
 public:
  ConsoleFront(HANDLE in, HANDLE out) : in_(in), out_(out) {}

 private:
  void Write(std::string_view utf8) override {
    if (utf8.empty()) {
      return;
    }
    const std::wstring wide =
        wendrel::base::WideFromCodePage(utf8, CP_UTF8, false)
            .value_or(std::wstring());
    const wchar_t* p = wide.data();
    DWORD left = static_cast<DWORD>(wide.size());
    while (left > 0) {
      DWORD written = 0;
      if (!WriteConsoleW(out_.get(), p, left, &written, nullptr) ||
          written == 0) {
        return;  // the console went away; the next read ends the dialog
      }
      p += written;
      left -= written;
    }
  }

  // One character as the console hands it over; false at end of input or
  // when the console fails (Ctrl-C in line mode ends the read this way).
  bool ReadChar(wchar_t& c) {
    DWORD n = 0;
    return ReadConsoleW(in_.get(), &c, 1, &n, nullptr) && n == 1;
  }

  // One line in the console's own line mode (with echo and its editing
  // keys). False when the user ended the input (Ctrl-Z, or Ctrl-D as on the
  // other terminals, at the start of the line) or the console failed.
  // Overlong lines are cut; the rest of the line is dropped.
  bool ReadLine(std::string& line) override {
    line.clear();
    DWORD saved = 0;
    if (!GetConsoleMode(in_.get(), &saved)) {
      return false;
    }
    SetConsoleMode(in_.get(), saved | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                  ENABLE_PROCESSED_INPUT);
    ConsoleModeGuard restore(in_.get(), saved);
    std::wstring wide;
    wchar_t c = 0;
    bool first = true;
    while (ReadChar(c)) {
      if (first && (c == kCtrlZ || c == kCtrlD)) {
        while (c != L'\n' && ReadChar(c)) {
        }
        return false;
      }
      first = false;
      if (c == L'\n') {
        line += wendrel::base::Utf8FromWide(wide);
        return true;
      }
      if (c != L'\r' && wide.size() < kMaxLine) {
        wide.push_back(c);
      }
    }
    line += wendrel::base::Utf8FromWide(wide);
    return !line.empty();
  }

  // Shows `prompt` and reads a password with echo, line editing and Ctrl-C
  // processing off: Ctrl-C then arrives as a character and cancels, instead
  // of ending the host with echo still off. Echo goes off before the prompt
  // appears, so nothing typed after the prompt is ever shown.
  bool ReadSecret(std::string_view prompt, SecretBuffer& out) override {
    out.Wipe();
    DWORD saved = 0;
    if (!GetConsoleMode(in_.get(), &saved)) {
      return false;
    }
    const DWORD raw =
        saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                    ENABLE_PROCESSED_INPUT);
    if (!SetConsoleMode(in_.get(), raw)) {
      return false;
    }
    ConsoleModeGuard restore(in_.get(), saved);
    Write(prompt);
    wchar_t c = 0;
    wchar_t high = 0;  // the first half of a surrogate pair
    while (ReadChar(c)) {
      if (c == L'\r' || c == L'\n') {
        return true;
      }
      if (c == kCtrlC) {
        out.Wipe();
        return false;
      }
      if (c == kCtrlD || c == kCtrlZ) {  // ends the input, cancels when empty
        return !out.empty();
      }
      if (c == 0x08 || c == 0x7f) {
        high = 0;
        PopCharacter(out);
        continue;
      }
      if (c == kCtrlU) {
        high = 0;
        out.Wipe();
        continue;
      }
      if (c < 0x20) {
        continue;
      }
      if (c >= 0xD800 && c <= 0xDBFF) {
        high = c;
        continue;
      }
      char32_t code = c;
      if (c >= 0xDC00 && c <= 0xDFFF) {
        if (high == 0) {
          continue;  // a lone second half is no character
        }
        code = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) +
               (static_cast<char32_t>(c) - 0xDC00);
      }
      high = 0;
      if (!AppendCodePoint(out, code)) {
        // Longer than any password we keep: refuse rather than cut it.
        out.Wipe();
        while (ReadChar(c) && c != L'\r' && c != L'\n') {
        }
        return false;
      }
    }
    out.Wipe();
    return false;
  }

  ConsoleHandle in_;
  ConsoleHandle out_;
};

}  // namespace

std::unique_ptr<ChooserFront> OpenTtyFront() {
  ConsoleHandle in(OpenConsole(L"CONIN$"));
  ConsoleHandle out(OpenConsole(L"CONOUT$"));
  DWORD mode = 0;
  // Without a console (a service, a detached or redirected batch job) the
  // names do not open, or open as something that is no console.
  if (!in.valid() || !out.valid() || !GetConsoleMode(in.get(), &mode) ||
      !GetConsoleMode(out.get(), &mode)) {
    return nullptr;
  }
  return std::make_unique<ConsoleFront>(in.release(), out.release());
}

}  // namespace tavlo
