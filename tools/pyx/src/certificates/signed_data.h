// What PKCS #7 signed data says about itself: its signers and its content,
// and whether a signer's certificate chains to given roots. The library
// gives only the verdict; pyx reads the rest with OpenSSL.
#ifndef PYX_SIGNED_DATA_H_
#define PYX_SIGNED_DATA_H_

#include <optional>
#include <string>
#include <vector>

namespace pyx {

struct SignerInfo {
  std::string subject;      // RFC 2253 form, UTF-8
  std::string serial;       // decimal
  std::string signingTime;  // "YYYY-MM-DD HH:MM:SS" UTC, or empty
  std::string certDer;      // the signer's certificate, when carried
};

struct SignedDataView {
  std::vector<SignerInfo> signers;
  std::optional<std::string> content;  // attached content, when present
};

// Nothing when the DER is not signed data. `signerCertDer` (DER, may be
// empty) stands for a signer's certificate the data does not carry.
std::optional<SignedDataView> ReadSignedData(
    const std::string& der, const std::string& signerCertDer = {});

// Checks the signatures of detached signed data against the content read
// from `contentPath` ("-": standard input), with the certificates carried
// and `signerCertDer`. Empty when every signature holds, else the reason.
// The chain is not checked here (CheckChain does).
std::string CheckDetached(const std::string& der,
                          const std::string& contentPath,
                          const std::string& signerCertDer);

// The DER of a certificate file's bytes (DER or PEM); empty when they are
// neither.
std::string CertificateDer(const std::string& fileBytes);

// Empty when the certificate chains to a root in `caPath` (a file of PEM or
// DER certificates, or a folder of them), using `intermediates` (DER
// certificates carried along); otherwise the reason.
std::string CheckChain(const std::string& certDer,
                       const std::vector<std::string>& intermediates,
                       const std::string& caPath);

// The certificates carried in the signed data, DER.
std::vector<std::string> CarriedCertificates(const std::string& der);

}  // namespace pyx

#endif  // PYX_SIGNED_DATA_H_
