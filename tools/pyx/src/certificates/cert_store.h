// The user's certificate store as the Engine lists it ($HOME/NPKI and
// $QOR_NPKI_DIR), and picking one of its certificates by name, serial
// number or position.
#ifndef PYX_CERT_STORE_H_
#define PYX_CERT_STORE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pyx {

struct StoreEntry {
  std::string subject;
  std::string issuer;
  std::string serial;  // decimal, read from the certificate file
  std::string validFrom;
  std::string validTo;
  bool expired = false;
  std::string policy;
  std::string policyName;
  std::string certPath;
  std::string keyPath;
  std::string folder;
};

// The Engine's list, in its order. A Failure when it cannot be had.
std::vector<StoreEntry> ListStore();

// Reads {"certificates":[...]} (or an Engine error answer: a Failure).
std::vector<StoreEntry> ParseStoreList(std::string_view answer);

// The serial number of a DER certificate in decimal, or nothing when the
// bytes are not a certificate.
std::optional<std::string> CertificateSerial(std::string_view der);

// The entry `selector` names: its position N (from 1) in the list, its
// serial number (decimal, or hex with 0x), or a part of its subject (ASCII
// letters in any case). A usage Failure when none or several match.
const StoreEntry& SelectEntry(const std::vector<StoreEntry>& entries,
                              std::string_view selector);

}  // namespace pyx

#endif  // PYX_CERT_STORE_H_
