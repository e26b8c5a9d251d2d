#include "certificates/cert_store.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "base/ascii.h"
#include "base/cert_listing.h"
#include "cli/failure.h"
#include "cli/output.h"
#include "data/file_io.h"
#include "library/engine_link.h"
#include "library/library_lines.h"
#include "text/printable_text.h"

namespace pyx {
namespace {

// One DER element: tag, and the span of its content.
struct Element {
  // Both views point into the bytes given to ReadElement, which must outlive the Element.
  uint8_t tag = 0;
  std::string_view content;
  std::string_view rest;  // what follows the element
};

// Reads one tag and length. A length byte below 0x80 is the length itself; otherwise its low seven
// bits count the length bytes that follow: 30 82 01 0A has n = 2, length 266 and a header of 4
// bytes.
std::optional<Element> ReadElement(std::string_view der) {
  if (der.size() < 2) {
    return std::nullopt;
  }
  Element e;
  e.tag = static_cast<uint8_t>(der[0]);
  std::size_t length = static_cast<uint8_t>(der[1]);
  std::size_t header = 2;
  if (length & 0x80) {
    const std::size_t n = length & 0x7f;
    // Zero length bytes mean the indefinite form, which DER forbids. The limit of 4 keeps length
    // within 32 bits.
    if (n == 0 || n > 4 || der.size() < 2 + n) {
      return std::nullopt;
    }
    length = 0;
    for (std::size_t i = 0; i < n; ++i) {
      length = length << 8 | static_cast<uint8_t>(der[2 + i]);
    }
    header += n;
  }
  // The header is known to fit by now, so the subtraction cannot wrap, while header + length could
  // on a 32-bit system.
  if (der.size() - header < length) {
    return std::nullopt;
  }
  e.content = der.substr(header, length);
  e.rest = der.substr(header + length);
  return e;
}

// Big-endian unsigned bytes as decimal digits.
std::string Decimal(std::string_view bytes) {
  std::vector<uint8_t> n(bytes.begin(), bytes.end());
  std::string digits;
  // Each pass divides the whole number by 10 in place and yields its lowest digit, so 01 00 (256)
  // gives 6, 5, 2 and needs the reversal below. As rem is at most 9, cur / 10 is at most 255 and
  // fits the byte.
  while (std::any_of(n.begin(), n.end(), [](uint8_t b) { return b != 0; })) {
    unsigned rem = 0;
    for (uint8_t& b : n) {
      const unsigned cur = rem << 8 | b;
      b = static_cast<uint8_t>(cur / 10);
      rem = cur % 10;
    }
    digits.push_back(static_cast<char>('0' + rem));
  }
  if (digits.empty()) {
    digits = "0";
  }
  std::reverse(digits.begin(), digits.end());
  return digits;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

}  // namespace

std::optional<std::string> CertificateSerial(std::string_view der) {
  const std::optional<Element> cert = ReadElement(der);
  if (!cert || cert->tag != 0x30) {
    return std::nullopt;
  }
  const std::optional<Element> tbs = ReadElement(cert->content);
  if (!tbs || tbs->tag != 0x30) {
    return std::nullopt;
  }
  std::optional<Element> field = ReadElement(tbs->content);
  // The version is optional in X.509; without it the first field is already the serial number.
  if (field && field->tag == 0xa0) {  // [0] version
    field = ReadElement(field->rest);
  }
  if (!field || field->tag != 0x02 || field->content.empty()) {
    return std::nullopt;
  }
  // Serial numbers are positive; a leading zero byte only keeps them so.
  return Decimal(field->content);
}

std::vector<StoreEntry> ParseStoreList(std::string_view answer) {
  using wendrel::base::CertListingStatus;
  // An entry without its paths stays, so that ListStore tells why it is
  // left out.
  wendrel::base::CertListing listing = wendrel::base::ParseCertListing(
      answer, wendrel::base::PathlessEntries::kKept);
  if (listing.status == CertListingStatus::kEngineError) {
    const std::optional<EngineReason> reason = ReasonFromAnswer(answer);
    throw Failure(kExitFailed, "cannot list the certificates: " +
                                   (reason ? reason->message : std::string()));
  }
  if (listing.status != CertListingStatus::kListed) {
    LocalError("the Engine's certificate list is not readable");
  }
  std::vector<StoreEntry> entries;
  entries.reserve(listing.certificates.size());
  for (wendrel::base::ListedCertificate& c : listing.certificates) {
    StoreEntry e;
    e.subject = std::move(c.subject);
    e.issuer = std::move(c.issuer);
    e.validFrom = std::move(c.validFrom);
    e.validTo = std::move(c.validTo);
    e.expired = c.expired;
    e.policy = std::move(c.policy);
    e.policyName = std::move(c.policyName);
    e.certPath = std::move(c.certPath);
    e.keyPath = std::move(c.keyPath);
    const std::size_t slash = e.certPath.rfind('/');
    e.folder = slash == std::string::npos ? "." : e.certPath.substr(0, slash);
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<StoreEntry> ListStore() {
  const std::optional<std::string> answer = EngineCertificateList();
  if (!answer) {
    LocalError("the Engine offers no certificate list");
  }
  std::vector<StoreEntry> entries = ParseStoreList(*answer);
  std::vector<StoreEntry> usable;
  usable.reserve(entries.size());
  for (StoreEntry& e : entries) {
    // A key or certificate that pyx would refuse to read (over the size
    // cap, no longer a regular file) is left out of the positions, so that
    // --select never lands on it.
    std::string problem = MaterialFileProblem(e.keyPath);
    if (problem.empty()) {
      problem = MaterialFileProblem(e.certPath);
    }
    if (!problem.empty()) {
      NoteOnStderr("pyx: left out a certificate of the store: " +
                   PrintableText(problem));
      continue;
    }
    try {
      e.serial = CertificateSerial(ReadMaterialFile(e.certPath)).value_or("");
    } catch (const Failure&) {
      // Listed a moment ago, gone now: shown without a serial.
    }
    usable.push_back(std::move(e));
  }
  return usable;
}

const StoreEntry& SelectEntry(const std::vector<StoreEntry>& entries,
                              std::string_view selector) {
  if (selector.empty()) {
    UsageError("--select needs a name, a serial number or a position");
  }
  std::vector<std::size_t> found;
  auto add = [&found](std::size_t i) {
    if (std::find(found.begin(), found.end(), i) == found.end()) {
      found.push_back(i);
    }
  };
  std::string serial(selector);
  if (serial.size() > 2 && serial[0] == '0' &&
      (serial[1] == 'x' || serial[1] == 'X')) {
    const std::string hex =
        serial.size() % 2 ? "0" + serial.substr(2) : serial.substr(2);
    std::string bytes;
    bool ok = true;
    for (std::size_t i = 0; ok && i + 1 < hex.size(); i += 2) {
      ok = std::isxdigit(static_cast<unsigned char>(hex[i])) &&
           std::isxdigit(static_cast<unsigned char>(hex[i + 1]));
      if (ok) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      }
    }
    if (ok) {
      serial = Decimal(bytes);
    }
  }
  if (AllDigits(selector) && selector.size() <= 6) {
    const std::size_t n = std::stoul(std::string(selector));
    if (n >= 1 && n <= entries.size()) {
      add(n - 1);
    }
  }
  // Digits name a position or a serial number, never a part of a name
  // (most subjects hold digits).
  const bool number = AllDigits(selector);
  const std::string needle = wendrel::base::AsciiLower(selector);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].serial == serial ||
        (!number &&
         wendrel::base::AsciiLower(entries[i].subject).find(needle) != std::string::npos)) {
      add(i);
    }
  }
  if (found.empty()) {
    UsageError("no certificate of the store matches \"" +
               std::string(selector) + "\" (see \"pyx list\")");
  }
  if (found.size() > 1) {
    std::string names;
    for (std::size_t i : found) {
      names += "\n  " + std::to_string(i + 1) + ". " +
               PrintableText(entries[i].subject) + " (serial " +
               entries[i].serial + ")";
    }
    UsageError("\"" + std::string(selector) +
               "\" matches several certificates; name one by its position or "
               "serial:" + names);
  }
  return entries[found.front()];
}

}  // namespace pyx
