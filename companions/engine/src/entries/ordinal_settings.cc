// Settings entries: common information (2), environment (3), the last
// failure (67) and the allow-expired switch (204).
#include <optional>

#include "core/answer.h"
#include "core/settings.h"
#include "entries/entries.h"
#include "entries/entry_support.h"

namespace qor {
namespace {

const char* SetCommonInfoEntry(const char* caIP, const char* caCmpPort,
                               const char* anyPolicy, const char* policies) {
  // Only null is refused; an empty text is a valid value. All four are tested before anything is
  // stored, so a refused call leaves the earlier settings as they were.
  if (auto f = FirstNull({{"caIP", caIP},
                          {"caCmpPort", caCmpPort},
                          {"anyPolicy", anyPolicy},
                          {"policies", policies}})) {
    return ErrorAnswer(*f);
  }
  SetCommonInfo(CommonInfo{caIP, caCmpPort, anyPolicy, policies});
  return SuccessAnswer("setCommonInfo", "true");
}

// Stores one environment setting, and LOCALE is the only key it knows.
const char* SetEnvironmentEntry(const char* key, const char* locale) {
  if (auto f = FirstNull({{"key", key}, {"locale", locale}})) {
    return ErrorAnswer(*f);
  }
  // The comparison is exact, so "locale" in small letters is an unknown key.
  if (Text(key) != "LOCALE") {
    return ErrorAnswer(err::kUnknownEnvironmentKey,
                       "unknown environment setting");
  }
  // The locale may be empty and its content is not examined here.
  SetLocale(locale);
  return SuccessAnswer("setEnvironment", "true");
}

// Both outcomes are error answers: a recorded failure is repeated as one, and having none is
// reported under its own code. A caller must look at the code to tell them apart.
const char* LastFailureEntry() {
  const std::optional<Failure> last = LastFailure();
  if (!last) {
    return ErrorAnswer(err::kNoFailureRecorded, "no failure has been recorded");
  }
  return ErrorAnswer(*last);
}

// Needs no null check of its own, because null reads as an empty text and ends in the last branch.
// That branch returns without touching the switch, so a bad value keeps the current setting.
const char* AllowExpiredEntry(const char* allowExpiredCert) {
  const std::string_view v = Text(allowExpiredCert);
  if (v == "Y" || v == "y") {
    SetExpiredCertsAllowed(true);
  } else if (v == "N" || v == "n") {
    SetExpiredCertsAllowed(false);
  } else {
    return ErrorAnswer(err::kInvalidSetting,
                       "allowExpiredCert must be Y, y, N or n");
  }
  // The answer is read back from the setting and not echoed from the argument, which also settles
  // the letter case: "y" is answered with "Y".
  return SuccessAnswer("allowExpiredCert", ExpiredCertsAllowed() ? "Y" : "N");
}

}  // namespace
}  // namespace qor

// The four texts are passed on in the same order; being of one type, they could be swapped without
// a compiler error.
const char* ordinal_2(const char* caIP, const char* caCmpPort,
                      const char* anyPolicy, const char* policies) {
  return qor::Guarded([&] {
    return qor::SetCommonInfoEntry(caIP, caCmpPort, anyPolicy, policies);
  });
}

// Only the first text ("LOCALE") and the last (the locale) carry meaning.
const char* ordinal_3(const char* key, const char*, const char*, const char*,
                      const char*, const char*, const char*, const char*,
                      const char*, const char*, const char* locale) {
  return qor::Guarded([&] { return qor::SetEnvironmentEntry(key, locale); });
}

const char* ordinal_67() {
  return qor::Guarded([] { return qor::LastFailureEntry(); });
}

const char* ordinal_204(const char* allowExpiredCert) {
  return qor::Guarded([&] { return qor::AllowExpiredEntry(allowExpiredCert); });
}
