// Certificate values as text, in the forms the Engine gives them: names in
// RFC 2253 order with UTF-8 left readable, serial numbers in decimal, times
// as "YYYY-MM-DD HH:MM:SS" UTC.
#ifndef PYX_X509_TEXT_H_
#define PYX_X509_TEXT_H_

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <string>

namespace pyx {

std::string NameText(const X509_NAME* name);
std::string SerialText(const ASN1_INTEGER* serial);
std::string TimeText(const ASN1_TIME* time);  // empty when unreadable

}  // namespace pyx

#endif  // PYX_X509_TEXT_H_
