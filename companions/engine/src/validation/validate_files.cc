/*
 * Decodes certificates and revocation lists from PEM or DER bytes, loads a folder of certificates,
 * and reads, writes and removes cache files. The parsers choose a format by looking for a PEM
 * marker and report undecodable input as an empty stack or a null pointer. Returned stacks own a
 * reference to each certificate they hold. Cache names come from hashing the URL, so the same URL
 * leads back to the same file.
 */
#include "validation/validate_files.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <vector>

#include "base/hex.h"
#include "base/input_file.h"
#include "base/replace_file.h"
#include "system/system_files.h"

namespace qor::pkix {
namespace {

// A root certificate file is small; anything larger is not one.
constexpr std::size_t kMaxTrustFileBytes = 1 << 20;

bool LooksLikePem(std::string_view bytes) {
  return bytes.find("-----BEGIN ") != std::string_view::npos;
}

UniquePtr<BIO> MemoryBio(std::string_view bytes) {
  // BIO_new_mem_buf takes an int length and treats a negative one as a request to use strlen, so a
  // larger size must not reach the cast. The BIO reads the bytes in place, so they must outlive
  // it.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    return nullptr;
  }
  return UniquePtr<BIO>(
      BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

template <typename T>
T* DecodeDer(T* (*d2i)(T**, const unsigned char**, long),
             std::string_view bytes) {
  // d2i functions advance the pointer they are given, hence a local one. Bytes after the first
  // structure are not looked at.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  return d2i(nullptr, &p, static_cast<long>(bytes.size()));
}

// Shares the certificates rather than duplicating them: each gains a reference for the second
// stack, so either stack can be freed first. On failure the entries already pushed stay in the
// target.
bool PushCopies(STACK_OF(X509) * from, STACK_OF(X509) * to) {
  for (int i = 0; i < sk_X509_num(from); ++i) {
    X509* cert = sk_X509_value(from, i);
    if (X509_up_ref(cert) != 1) {
      return false;
    }
    if (sk_X509_push(to, cert) <= 0) {
      // The push failed, so the reference just taken has no owner and must be given back.
      X509_free(cert);
      return false;
    }
  }
  return true;
}

void AddPkcs7Certs(PKCS7* p7, STACK_OF(X509) * out) {
  // The d member is a union, so d.sign may be read only once the type is known to be signed data.
  if (p7 == nullptr || OBJ_obj2nid(p7->type) != NID_pkcs7_signed ||
      p7->d.sign == nullptr) {
    return;
  }
  if (p7->d.sign->cert != nullptr) {
    PushCopies(p7->d.sign->cert, out);
  }
}

bool MakeDirectories(const std::string& folder) {
  std::string path;
  std::size_t pos = 0;
  // Creates each prefix in turn: "/a/b" gives an empty part, which is skipped, then "/a", then
  // "/a/b". A failure on a parent is tolerated, since the last part and the final folder check
  // decide the result.
  while (pos <= folder.size()) {
    std::size_t next = pos;
    while (next < folder.size() && !sys::IsPathSeparator(folder[next])) {
      ++next;
    }
    path = folder.substr(0, next);
    pos = next + 1;
    if (path.empty()) {
      continue;
    }
    if (!sys::MakeFolder(path) && next == folder.size()) {
      return false;
    }
  }
  return sys::IsFolder(folder);
}

}  // namespace

std::string HomeFolder() { return sys::HomeFolder(); }

std::string WithSlash(std::string folder) {
  // An empty folder stays empty, as adding a slash would turn it into the root; "a//" becomes
  // "a/".
  if (folder.empty()) {
    return folder;
  }
  while (folder.size() > 1 && folder.back() == '/') {
    folder.pop_back();
  }
  if (folder != "/") {
    folder.push_back('/');
  }
  return folder;
}

UniquePtr<STACK_OF(X509)> ParseCertificates(std::string_view bytes) {
  UniquePtr<STACK_OF(X509)> out(sk_X509_new_null());
  if (!out || bytes.empty() ||
      bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    return out;
  }
  if (!LooksLikePem(bytes)) {
    // A bare certificate is tried first, and only if that fails are the bytes read as a PKCS #7
    // bundle.
    if (X509* cert = DecodeDer(d2i_X509, bytes)) {
      if (sk_X509_push(out.get(), cert) <= 0) {
        X509_free(cert);
      }
      return out;
    }
    UniquePtr<PKCS7> p7(DecodeDer(d2i_PKCS7, bytes));
    AddPkcs7Certs(p7.get(), out.get());
    ERR_clear_error();
    return out;
  }
  UniquePtr<BIO> bio = MemoryBio(bytes);
  while (bio) {
    X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    // Reached at the end of the input or at a block that cannot be read; certificates collected
    // before it are kept.
    if (cert == nullptr) {
      break;
    }
    if (sk_X509_push(out.get(), cert) <= 0) {
      X509_free(cert);
      break;
    }
  }
  if (sk_X509_num(out.get()) == 0) {
    // The first BIO has been read through by the loop, so the search for a bundle needs a new one.
    bio = MemoryBio(bytes);
    if (bio) {
      UniquePtr<PKCS7> p7(
          PEM_read_bio_PKCS7(bio.get(), nullptr, nullptr, nullptr));
      AddPkcs7Certs(p7.get(), out.get());
    }
  }
  // Even a good PEM file ends the loop with a failed read, which leaves an error queued that later
  // OpenSSL checks could mistake for their own.
  ERR_clear_error();
  return out;
}

UniquePtr<X509_CRL> ParseCrl(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    return nullptr;
  }
  UniquePtr<X509_CRL> crl;
  if (LooksLikePem(bytes)) {
    if (UniquePtr<BIO> bio = MemoryBio(bytes)) {
      crl.reset(PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr));
    }
  } else {
    crl.reset(DecodeDer(d2i_X509_CRL, bytes));
  }
  ERR_clear_error();
  return crl;
}

UniquePtr<STACK_OF(X509)> LoadCertificateFolder(const std::string& folder) {
  UniquePtr<STACK_OF(X509)> out(sk_X509_new_null());
  if (!out) {
    return nullptr;
  }
  const std::optional<std::vector<sys::FolderEntry>> entries =
      sys::ReadFolder(folder);
  // A folder that cannot be read gives an empty stack; null is kept for failures while building
  // the stack.
  if (!entries) {
    return out;
  }
  const std::string base = WithSlash(folder);
  for (const sys::FolderEntry& entry : *entries) {
    if (entry.name[0] == '.') {
      continue;
    }
    std::optional<std::string> bytes =
        ReadFileCapped(base + entry.name, kMaxTrustFileBytes);
    if (!bytes) {
      continue;
    }
    UniquePtr<STACK_OF(X509)> certs = ParseCertificates(*bytes);
    if (!certs || !PushCopies(certs.get(), out.get())) {
      return nullptr;
    }
  }
  return out;
}

std::string CacheFileName(std::string_view url, std::string_view extension) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  std::string name;
  // SHA-256 gives 64 hex digits whatever the URL's length or characters, so slashes in it cannot
  // alter the path. An empty name signals a failed digest.
  if (EVP_Digest(url.data(), url.size(), digest, &size, EVP_sha256(),
                 nullptr) != 1) {
    return name;
  }
  wendrel::base::AppendHex(name, digest, size);
  name.append(extension);
  return name;
}

std::optional<std::string> ReadFileCapped(const std::string& path,
                                          std::size_t maxBytes) {
  wendrel::base::InputFile file = wendrel::base::InputFile::Open(
      sys::NativePathOf(path), wendrel::base::InputFile::Accept::kRegularFile,
      maxBytes);
  if (!file) {
    return std::nullopt;
  }
  std::string bytes;
  unsigned char chunk[16384];
  for (;;) {
    const long n = file.Read(chunk, sizeof chunk);
    if (n < 0) {
      return std::nullopt;  // unreadable, or grew while being read
    }
    if (n == 0) {
      break;
    }
    bytes.append(reinterpret_cast<const char*>(chunk),
                 static_cast<std::size_t>(n));
  }
  return bytes;
}

StoreStatus StoreCacheFile(const std::string& folder, const std::string& name,
                           std::string_view bytes) {
  if (folder.empty() || !MakeDirectories(folder)) {
    return StoreStatus::kFolderNotCreated;
  }
  wendrel::base::ReplaceOptions options;
  options.existing =
      wendrel::base::ReplaceOptions::Existing::kAnythingButFolder;
  options.mode = wendrel::base::ReplaceOptions::Mode::kLessUmask;
  options.bits = 0644;
  // A true result means failure here. With the mode below the umask, 0644 under a umask of 077
  // gives 0600.
  if (wendrel::base::ReplaceWholeFile(
          sys::NativePathOf(WithSlash(folder) + name), bytes, options)) {
    return StoreStatus::kNotWritten;
  }
  return StoreStatus::kStored;
}

void DropCacheFile(const std::string& folder, const std::string& name) {
  // With an empty folder the name would resolve against the current directory, and with an empty
  // name the path would be the folder itself.
  if (!folder.empty() && !name.empty()) {
    sys::RemoveFile(WithSlash(folder) + name);
  }
}

}  // namespace qor::pkix
