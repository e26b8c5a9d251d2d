// One certificate offered by the chooser, as the Engine lists it.
#ifndef TAVLO_DIALOG_CERT_ENTRY_H_
#define TAVLO_DIALOG_CERT_ENTRY_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/cert_listing.h"

namespace tavlo {

// The members the Engine gives for each certificate.
using CertEntry = wendrel::base::ListedCertificate;

// The outcome of reading the Engine's certificate list.
struct CertList {
  bool ok = false;
  std::string error;  // why the list could not be read, when !ok
  std::vector<CertEntry> entries;
  std::vector<std::string> folders;  // where the Engine looked, when it says
  int hiddenByPolicy = 0;            // certificates the policy kept back
};

// Reads the Engine's answer {"certificates":[{...}, ...]}. An error answer
// ("ERROR_CODE"/"ERROR_MESSAGE"), text that is not JSON, and a null answer
// give !ok with a readable reason. Entries without a certificate or key path
// cannot be loaded and are left out.
CertList ParseCertList(const char* answer);

// Replaces terminal control bytes (C0, DEL and UTF-8 encoded C1 controls) by
// '?', so names taken from certificates cannot drive the terminal.
std::string Printable(std::string_view text);

}  // namespace tavlo

#endif  // TAVLO_DIALOG_CERT_ENTRY_H_
