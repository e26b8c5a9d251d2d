#include "validation/validate_memory.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

#include "system/system_files.h"
#include "validation/validate_files.h"

namespace qor::pkix {
namespace {

// The bytes at the end of a list file compared on every use: they hold the
// list's signature, which changes with any change to what it signs, even
// when a rewrite keeps the size and falls within one tick of the clock
// that stamps the file's times.
constexpr std::size_t kTailBytes = 512;
// Lists kept at most; the cache folder holds one per distribution point.
constexpr std::size_t kMaxKeptLists = 32;
// Trusted folders kept at most: one in use, a few more for a host that
// switches between configurations.
constexpr std::size_t kMaxKeptFolders = 4;
// A root certificate file is small; anything larger is not one.
constexpr std::size_t kMaxTrustFileBytes = 1 << 20;

// Reads `size` bytes at `offset` whole; false when the file ends first.
bool ReadWhole(sys::File& file, unsigned char* out, std::size_t size,
               std::uint64_t offset) {
  std::string why;
  std::size_t got = 0;
  while (got < size) {
    const long n = file.ReadAt(out + got, size - got, offset + got, why);
    if (n <= 0) {
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The open file's stamp and last bytes, as one text to compare; `*size`
// receives its size.
std::optional<std::string> Identify(sys::File& file, std::uint64_t* size) {
  std::optional<sys::File::Status> status = file.RegularStatus();
  if (!status) {
    return std::nullopt;
  }
  *size = status->size;
  std::optional<std::string> id = std::move(status->stamp);
  const std::size_t tail =
      static_cast<std::size_t>(std::min<std::uint64_t>(kTailBytes, *size));
  const std::size_t stampSize = id->size();
  id->resize(stampSize + 1 + tail);
  (*id)[stampSize] = '|';
  if (!ReadWhole(file,
                 reinterpret_cast<unsigned char*>(id->data() + stampSize + 1),
                 tail, *size - tail)) {
    return std::nullopt;
  }
  return id;
}

std::optional<sys::File> Open(const std::string& path) {
  std::string why;
  return sys::File::OpenForReading(path, why);
}

struct KeptFile {
  std::string identity;
  std::shared_ptr<const KeptList> list;
  uint64_t lastUse = 0;
};

struct KeptLists {
  std::mutex mu;
  std::map<std::string, KeptFile> files;
  uint64_t clock = 0;
};

// Destroyed when the Engine unloads, as the Engine's other state is: an
// Engine loaded again starts with nothing kept, and nothing is left behind.
KeptLists& Lists() {
  static KeptLists lists;
  return lists;
}

// The trusted folder as it was read: each file's name and bytes.
using FolderContent = std::vector<std::pair<std::string, std::string>>;

FolderContent ReadFolder(const std::string& folder) {
  FolderContent content;
  const std::string base = WithSlash(folder);
  for (const sys::FolderEntry& entry :
       sys::ReadFolder(folder).value_or(std::vector<sys::FolderEntry>())) {
    if (entry.folder || entry.name.empty() || entry.name[0] == '.') {
      continue;
    }
    std::optional<std::string> bytes =
        ReadFileCapped(base + entry.name, kMaxTrustFileBytes);
    if (bytes) {
      content.emplace_back(entry.name, std::move(*bytes));
    }
  }
  std::sort(content.begin(), content.end());
  return content;
}

// The trusted folder's files by name and stamp (device, number, size and
// times), found without reading them.
using FolderStamps = std::vector<std::pair<std::string, std::string>>;

FolderStamps StampFolder(const std::string& folder) {
  FolderStamps stamps;
  const std::string base = WithSlash(folder);
  for (const sys::FolderEntry& entry :
       sys::ReadFolder(folder).value_or(std::vector<sys::FolderEntry>())) {
    if (entry.folder || entry.name.empty() || entry.name[0] == '.') {
      continue;
    }
    std::optional<sys::File::Status> status =
        sys::PathStatus(base + entry.name);
    if (status && status->size <= kMaxTrustFileBytes) {
      stamps.emplace_back(entry.name, std::move(status->stamp));
    }
  }
  std::sort(stamps.begin(), stamps.end());
  return stamps;
}

// A file rewritten within one tick of the clock that stamps it keeps its
// stamp; the coarsest such tick (two seconds, on FAT) is shorter than this.
// Stamps seen unchanged since before the content was last read whole, and
// that long before it, tell that the content is still that content: any
// rewrite that kept them came before that reading, and any later one
// changes them.
constexpr auto kStampSettles = std::chrono::seconds(3);

struct KeptFolder {
  FolderContent content;
  // The stamps, when they were first seen, and when the content was last
  // read whole and found the same.
  FolderStamps stamps;
  std::chrono::steady_clock::time_point stampsSince;
  std::chrono::steady_clock::time_point contentRead;
  std::shared_ptr<STACK_OF(X509)> certs;
  std::shared_ptr<X509_STORE> store;
};

struct KeptFolders {
  std::mutex mu;
  std::map<std::string, KeptFolder> folders;
};

KeptFolders& Folders() {
  static KeptFolders folders;
  return folders;
}

UniquePtr<STACK_OF(X509)> CopyStack(STACK_OF(X509) * certs) {
  UniquePtr<STACK_OF(X509)> copy(X509_chain_up_ref(certs));
  return copy;
}

UniquePtr<X509_STORE> ShareStore(X509_STORE* store) {
  if (store == nullptr || X509_STORE_up_ref(store) != 1) {
    return nullptr;
  }
  return UniquePtr<X509_STORE>(store);
}

// Whether the list holds nothing whose meaning a lookup of a serial would
// miss: see KeptList::CertainlyNotRevoked.
bool PlainList(X509_CRL* crl) {
  for (int i = 0; i < X509_CRL_get_ext_count(crl); ++i) {
    X509_EXTENSION* ext = X509_CRL_get_ext(crl, i);
    const int nid = OBJ_obj2nid(X509_EXTENSION_get_object(ext));
    if (X509_EXTENSION_get_critical(ext) ||
        nid == NID_issuing_distribution_point || nid == NID_delta_crl ||
        nid == NID_freshest_crl) {
      return false;
    }
  }
  STACK_OF(X509_REVOKED)* entries = X509_CRL_get_REVOKED(crl);
  for (int i = 0; i < sk_X509_REVOKED_num(entries); ++i) {
    const STACK_OF(X509_EXTENSION)* exts =
        X509_REVOKED_get0_extensions(sk_X509_REVOKED_value(entries, i));
    for (int j = 0; j < sk_X509_EXTENSION_num(exts); ++j) {
      X509_EXTENSION* ext = sk_X509_EXTENSION_value(exts, j);
      const int nid = OBJ_obj2nid(X509_EXTENSION_get_object(ext));
      if (X509_EXTENSION_get_critical(ext) ||
          (nid != NID_crl_reason && nid != NID_invalidity_date)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

KeptList::KeptList(UniquePtr<X509_CRL> crl)
    : crl_(std::move(crl)), plain_(PlainList(crl_.get())) {}

bool KeptList::CertainlyNotRevoked(X509* subject, X509* issuer) const {
  if (!plain_ || (X509_get_key_usage(issuer) & KU_CRL_SIGN) == 0) {
    return false;
  }
  int critical = 0;
  AUTHORITY_KEYID* akid = static_cast<AUTHORITY_KEYID*>(X509_CRL_get_ext_d2i(
      crl_.get(), NID_authority_key_identifier, &critical, nullptr));
  const bool named = akid == nullptr
                         ? critical == -1
                         : X509_check_akid(issuer, akid) == X509_V_OK;
  AUTHORITY_KEYID_free(akid);
  X509_REVOKED* entry = nullptr;
  const bool listed = X509_CRL_get0_by_cert(crl_.get(), &entry, subject) != 0;
  ERR_clear_error();
  return named && !listed;
}

bool KeptList::SignedBy(X509* issuer) const {
  {
    std::lock_guard lock(mu_);
    for (const UniquePtr<X509>& signer : signers_) {
      if (X509_cmp(signer.get(), issuer) == 0) {
        return true;
      }
    }
  }
  EVP_PKEY* key = X509_get0_pubkey(issuer);
  const bool ok = key != nullptr &&
                  X509_NAME_cmp(X509_CRL_get_issuer(crl_.get()),
                                X509_get_subject_name(issuer)) == 0 &&
                  X509_CRL_verify(crl_.get(), key) == 1;
  ERR_clear_error();
  if (ok && X509_up_ref(issuer) == 1) {
    std::lock_guard lock(mu_);
    signers_.emplace_back(issuer);
  }
  return ok;
}

std::shared_ptr<const KeptList> KeptCrl(const std::string& path,
                                        std::size_t maxBytes) {
  KeptLists& lists = Lists();
  // Identified and read through one handle, so that what is kept is what
  // the identity describes, even when the file is replaced meanwhile.
  std::optional<sys::File> file = Open(path);
  std::optional<std::string> identity;
  std::uint64_t size = 0;
  if (file) {
    identity = Identify(*file, &size);
  }
  {
    std::lock_guard lock(lists.mu);
    auto it = lists.files.find(path);
    if (it != lists.files.end()) {
      if (identity && *identity == it->second.identity) {
        it->second.lastUse = ++lists.clock;
        return it->second.list;
      }
      lists.files.erase(it);
    }
  }
  if (!identity || size > maxBytes) {
    return nullptr;
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!ReadWhole(*file, reinterpret_cast<unsigned char*>(bytes.data()),
                 bytes.size(), 0)) {
    return nullptr;  // shrank while being read
  }
  UniquePtr<X509_CRL> crl = ParseCrl(bytes);
  if (!crl) {
    return nullptr;
  }
  auto list = std::make_shared<const KeptList>(std::move(crl));
  std::lock_guard lock(lists.mu);
  if (lists.files.size() >= kMaxKeptLists) {
    auto oldest = std::min_element(lists.files.begin(), lists.files.end(),
                                   [](const auto& a, const auto& b) {
                                     return a.second.lastUse < b.second.lastUse;
                                   });
    lists.files.erase(oldest);
  }
  lists.files[path] = KeptFile{std::move(*identity), list, ++lists.clock};
  return list;
}

TrustedRoots KeptTrustedRoots(const std::string& folder) {
  // The files are small: they are compared whole, which no rewrite of a
  // root can slip past, until their stamps have settled (see
  // kStampSettles); from then on the stamps tell. Stamped before reading,
  // so that a rewrite between the two shows as changed stamps next time.
  FolderStamps stamps = StampFolder(folder);
  const auto stamped = std::chrono::steady_clock::now();
  KeptFolders& folders = Folders();
  TrustedRoots roots;
  auto share = [&roots](const KeptFolder& kept) -> TrustedRoots {
    roots.certs = CopyStack(kept.certs.get());
    roots.store = ShareStore(kept.store.get());
    if (roots.certs && roots.store) {
      return std::move(roots);
    }
    return {};
  };
  {
    std::lock_guard lock(folders.mu);
    auto it = folders.folders.find(folder);
    if (it != folders.folders.end() && it->second.stamps == stamps &&
        it->second.contentRead - it->second.stampsSince >= kStampSettles) {
      return share(it->second);
    }
  }
  FolderContent content = ReadFolder(folder);
  const auto read = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(folders.mu);
    auto it = folders.folders.find(folder);
    if (it != folders.folders.end() && it->second.content == content) {
      KeptFolder& kept = it->second;
      if (kept.stamps != stamps) {
        kept.stamps = std::move(stamps);
        kept.stampsSince = stamped;
      }
      kept.contentRead = read;
      return share(kept);
    }
  }
  UniquePtr<STACK_OF(X509)> certs(sk_X509_new_null());
  for (const auto& file : content) {
    UniquePtr<STACK_OF(X509)> parsed = ParseCertificates(file.second);
    while (certs && parsed && sk_X509_num(parsed.get()) > 0) {
      UniquePtr<X509> cert(sk_X509_shift(parsed.get()));
      if (sk_X509_push(certs.get(), cert.get()) <= 0) {
        return {};
      }
      cert.release();
    }
  }
  UniquePtr<X509_STORE> store(X509_STORE_new());
  if (!certs || !store) {
    return {};
  }
  for (int i = 0; i < sk_X509_num(certs.get()); ++i) {
    X509_STORE_add_cert(store.get(), sk_X509_value(certs.get(), i));
  }
  ERR_clear_error();  // a root present in two files is not a failure
  roots.certs = CopyStack(certs.get());
  roots.store = ShareStore(store.get());
  if (!roots.certs || !roots.store) {
    return {};
  }
  KeptFolder kept;
  kept.content = std::move(content);
  kept.stamps = std::move(stamps);
  kept.stampsSince = stamped;
  kept.contentRead = read;
  kept.certs.reset(certs.release(), wendrel::base::Deleter<STACK_OF(X509)>());
  kept.store.reset(store.release(), X509_STORE_free);
  std::lock_guard lock(folders.mu);
  if (folders.folders.size() >= kMaxKeptFolders) {
    folders.folders.clear();
  }
  folders.folders[folder] = std::move(kept);
  return roots;
}

void ForgetKeptValidationFiles() {
  {
    std::lock_guard lock(Lists().mu);
    Lists().files.clear();
  }
  std::lock_guard lock(Folders().mu);
  Folders().folders.clear();
}

}  // namespace qor::pkix
