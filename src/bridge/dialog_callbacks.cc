#include "bridge/dialog_callbacks.h"

#include "bridge/qor_module.h"
#include "common/globals.h"

namespace wendrel {
namespace {

template <typename Entry>
Entry EntryOf(int ordinal) {
  qorModule* bridge = Globals().bridge;
  return bridge != nullptr
             ? reinterpret_cast<Entry>(bridge->EngineEntry(ordinal))
             : nullptr;
}

char* NotLoadedCopy() {
  qorModule* bridge = Globals().bridge;
  return bridge != nullptr ? bridge->NotLoaded().release() : nullptr;
}

// Callbacks 3 and 4: a copy of the answer, or of ordinal 67's when the entry
// gave none, or the not-loaded answer when ordinal 67 is missing too.
char* CopyOrLastError(const char* answer) {
  if (answer == nullptr) {
    answer = Globals().bridge->EngineLastError();
  }
  return answer != nullptr ? CopyResult(answer) : NotLoadedCopy();
}

}  // namespace

const char* ForwardToEngine8(const char* first, const char* second) noexcept {
  auto entry = EntryOf<const char* (*)(const char*, const char*)>(
      ordinal::kListCertificates);
  if (entry == nullptr) {
    // The bridge's own text rather than a copy: the Dialog never frees what
    // this callback returns.
    qorModule* bridge = Globals().bridge;
    return bridge != nullptr ? bridge->notLoadedAnswer.c_str() : nullptr;
  }
  return entry(first, second);
}

char* ForwardToEngine9(const char* first, const char* second,
                       const char* third) noexcept {
  auto entry = EntryOf<const char* (*)(const char*, const char*, const char*)>(
      ordinal::kLoadFromFiles);
  if (entry == nullptr) {
    return NotLoadedCopy();
  }
  // The Dialog takes any answer as a loaded key, so a failed load answers
  // null; the Dialog asks the Engine's last failure itself for the reason.
  const char* answer = entry(first, second, third);
  return answer != nullptr && answer[0] != '\0' ? CopyResult(answer) : nullptr;
}

char* ForwardToEngine11(const char* certID) noexcept {
  auto entry = EntryOf<const char* (*)(const char*)>(ordinal::kReleaseCert);
  if (entry == nullptr) {
    return NotLoadedCopy();
  }
  return CopyOrLastError(entry(certID));
}

char* ForwardAllowExpired(const char* allowExpired) noexcept {
  auto entry =
      EntryOf<const char* (*)(const char*)>(ordinal::kAllowExpiredCert);
  if (entry == nullptr) {
    return NotLoadedCopy();
  }
  return CopyOrLastError(entry(allowExpired));
}

void RegisterDialogCallbacks() {
  qorModule* bridge = Globals().bridge;
  if (bridge == nullptr) {
    return;
  }
  auto setCallbacks = reinterpret_cast<DialogSetCallbacks>(
      bridge->DialogEntry(kDialogSetCallbacks));
  if (setCallbacks != nullptr) {
    setCallbacks(&ForwardToEngine8, &ForwardToEngine9, &ForwardToEngine11,
                 &ForwardAllowExpired);
  }
}

}  // namespace wendrel
