// What the selection window shows, in Korean: its labels, the columns of a
// certificate's row and the status line. UTF-8 here; the window hands the
// texts to the system as UTF-16.
#ifndef TAVLO_DIALOG_WINDOW_TEXT_H_
#define TAVLO_DIALOG_WINDOW_TEXT_H_

#include <string>
#include <string_view>

#include "cert_entry.h"
#include "front.h"

namespace tavlo {

struct WindowLabels {
  std::string_view title;
  std::string_view listLabel;
  std::string_view passwordLabel;
  std::string_view ok;
  std::string_view cancel;
  std::string_view ownerColumn;
  std::string_view purposeColumn;
  std::string_view expiryColumn;
  std::string_view issuerColumn;
};
const WindowLabels& Labels();

// The value of the attribute `type` ("CN", "O") in a distinguished name as
// the Engine writes it (RFC 4514, "CN=a\,b,OU=x,O=y,C=KR"), with its
// escapes undone; empty when the name has none.
std::string NameAttribute(std::string_view name, std::string_view type);

// The row of a certificate: the owner (the subject's common name), the
// purpose (the policy's name, or its identifier), the expiry date (marked
// when the certificate has expired, and as refused when expired ones are
// not allowed) and the issuer (its organisation, or its common name). Made
// printable.
std::string OwnerText(const CertEntry& cert);
std::string PurposeText(const CertEntry& cert);
std::string ExpiryText(const CertEntry& cert, bool expiredRefused);
std::string IssuerText(const CertEntry& cert);

// The status line; empty for FormStatus::kNone.
std::string StatusText(const FormStatus& status);

}  // namespace tavlo

#endif  // TAVLO_DIALOG_WINDOW_TEXT_H_
