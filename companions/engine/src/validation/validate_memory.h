// What validation keeps in memory between calls: the parsed revocation lists
// of the cache folder and the store of trusted roots, each for as long as
// the files it came from are unchanged. A list of 50,000 entries takes tens
// of milliseconds to read and parse, far more than the check it serves.
// Everything here may be used from any thread at once.
#ifndef QOR_ENGINE_VALIDATE_MEMORY_H_
#define QOR_ENGINE_VALIDATE_MEMORY_H_

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/ossl_ptr.h"

namespace qor::pkix {

// One parsed list, shared by the validations that use it.
class KeptList {
 public:
  explicit KeptList(UniquePtr<X509_CRL> crl);
  KeptList(const KeptList&) = delete;
  KeptList& operator=(const KeptList&) = delete;

  X509_CRL* crl() const { return crl_.get(); }
  // Whether `issuer` (its name and key) signed the list; a yes is
  // remembered, since the signature of a large list covers a megabyte.
  bool SignedBy(X509* issuer) const;
  // Whether `subject` is certainly not revoked by the list that `issuer`
  // signed (SignedBy answered yes) with nothing but a lookup of its
  // serial: the list is a plain full one (no critical extension, no
  // distribution point or delta of its own, entries with no more than a
  // reason and a date), its authority key identifier, if any, names
  // `issuer`, whose key usage allows signing lists, and `subject` is not
  // listed. False leaves the verdict to a full verification.
  bool CertainlyNotRevoked(X509* subject, X509* issuer) const;

 private:
  UniquePtr<X509_CRL> crl_;
  // Judged once, when the list is read.
  bool plain_ = false;
  mutable std::mutex mu_;
  mutable std::vector<UniquePtr<X509>> signers_;
};

// The list in the file at `path` (DER or PEM, at most `maxBytes`), parsed
// once and shared while the file keeps its identity (device, inode, size,
// modification and change times) and its last bytes, which hold the list's
// signature. Null when the file is missing, too large or holds no list.
// The caller still judges whether the list is current.
std::shared_ptr<const KeptList> KeptCrl(const std::string& path,
                                        std::size_t maxBytes);

// The trusted roots of `folder` (as LoadCertificateFolder reads them) and a
// store holding them, kept while no file of the folder is added, removed or
// changed. Null only when out of memory.
struct TrustedRoots {
  UniquePtr<STACK_OF(X509)> certs;
  UniquePtr<X509_STORE> store;
};
TrustedRoots KeptTrustedRoots(const std::string& folder);

// Forgets everything kept: for tests that measure the first reading.
void ForgetKeptValidationFiles();

}  // namespace qor::pkix

#endif  // QOR_ENGINE_VALIDATE_MEMORY_H_
