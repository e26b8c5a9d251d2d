// Files of certificate validation: the folder of trusted roots, parsing of
// fetched certificates and revocation lists, and the cache folder.
#ifndef QOR_ENGINE_VALIDATE_FILES_H_
#define QOR_ENGINE_VALIDATE_FILES_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/ossl_ptr.h"

namespace qor::pkix {

// $HOME when it is an absolute path, else the home folder of the password
// database; empty when neither is known.
std::string HomeFolder();

// `folder` with exactly one trailing "/"; empty stays empty.
std::string WithSlash(std::string folder);

// Every certificate of the regular files directly in `folder`, PEM (one or
// more per file) or DER. Files that hold no certificate are skipped; a
// missing folder gives an empty stack. Null only when out of memory.
UniquePtr<STACK_OF(X509)> LoadCertificateFolder(const std::string& folder);

// The certificates of a DER or PEM certificate, or of a PKCS #7 certs-only
// message (what caIssuers URLs serve). Empty when there are none.
UniquePtr<STACK_OF(X509)> ParseCertificates(std::string_view bytes);

// A revocation list in DER or PEM; null when `bytes` holds none.
UniquePtr<X509_CRL> ParseCrl(std::string_view bytes);

// Cache files are named after the SHA-256 of the URL they came from, in
// lower-case hex, with `extension` appended (".crl", ".cer").
std::string CacheFileName(std::string_view url, std::string_view extension);

// The whole file, or nullopt when it is missing, not a regular file,
// unreadable or larger than `maxBytes`.
std::optional<std::string> ReadFileCapped(const std::string& path,
                                          std::size_t maxBytes);

enum class StoreStatus { kStored, kFolderNotCreated, kNotWritten };

// Creates `folder` (and its parents, mode 0700) when missing and replaces
// `folder/name` atomically with `bytes`.
StoreStatus StoreCacheFile(const std::string& folder, const std::string& name,
                           std::string_view bytes);

// Removes `folder/name`; a file that is already gone is no failure.
void DropCacheFile(const std::string& folder, const std::string& name);

}  // namespace qor::pkix

#endif  // QOR_ENGINE_VALIDATE_FILES_H_
