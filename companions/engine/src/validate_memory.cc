#include "validate_memory.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>

#include "validate_files.h"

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

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified = 0;  // nanoseconds
  int64_t changed = 0;
  std::string tail;
  bool operator==(const FileIdentity&) const = default;
};

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The identity of the open file: its metadata and last bytes.
std::optional<FileIdentity> Identify(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  FileIdentity id;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  id.size = static_cast<int64_t>(st.st_size);
  id.modified = Nanoseconds(st.st_mtim);
  id.changed = Nanoseconds(st.st_ctim);
  const std::size_t want = std::min(
      kTailBytes, static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
  id.tail.resize(want);
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n = pread(fd, id.tail.data() + got, want - got,
                            st.st_size - static_cast<off_t>(want - got));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  return id;
}

std::optional<FileIdentity> IdentifyPath(const std::string& path) {
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    return std::nullopt;
  }
  return Identify(fd.get());
}

struct KeptFile {
  FileIdentity identity;
  std::shared_ptr<const KeptList> list;
  uint64_t lastUse = 0;
};

struct KeptLists {
  std::mutex mu;
  std::map<std::string, KeptFile> files;
  uint64_t clock = 0;
};

KeptLists& Lists() {
  // Never destroyed: validations on other threads may still run while the
  // process exits.
  static KeptLists* lists = new KeptLists;
  return *lists;
}

// The trusted folder as it was read: each file's name and bytes.
using FolderContent = std::vector<std::pair<std::string, std::string>>;

FolderContent ReadFolder(const std::string& folder) {
  FolderContent content;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    return content;
  }
  const std::string base = WithSlash(folder);
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') {
      continue;
    }
    std::optional<std::string> bytes =
        ReadFileCapped(base + entry->d_name, kMaxTrustFileBytes);
    if (bytes) {
      content.emplace_back(entry->d_name, std::move(*bytes));
    }
  }
  closedir(dir);
  std::sort(content.begin(), content.end());
  return content;
}

struct KeptFolder {
  FolderContent content;
  std::shared_ptr<STACK_OF(X509)> certs;
  std::shared_ptr<X509_STORE> store;
};

struct KeptFolders {
  std::mutex mu;
  std::map<std::string, KeptFolder> folders;
};

KeptFolders& Folders() {
  static KeptFolders* folders = new KeptFolders;
  return *folders;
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

}  // namespace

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
  {
    std::optional<FileIdentity> now = IdentifyPath(path);
    std::lock_guard lock(lists.mu);
    auto it = lists.files.find(path);
    if (it != lists.files.end()) {
      if (now && *now == it->second.identity) {
        it->second.lastUse = ++lists.clock;
        return it->second.list;
      }
      lists.files.erase(it);
    }
    if (!now) {
      return nullptr;
    }
  }
  // Read and identified through one descriptor, so that what is kept is
  // what the identity describes, even when the file is replaced meanwhile.
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    return nullptr;
  }
  std::optional<FileIdentity> identity = Identify(fd.get());
  if (!identity || static_cast<uint64_t>(identity->size) > maxBytes) {
    return nullptr;
  }
  std::string bytes(static_cast<std::size_t>(identity->size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = pread(fd.get(), bytes.data() + got, bytes.size() - got,
                            static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return nullptr;  // shrank while being read
    }
    got += static_cast<std::size_t>(n);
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
  // root can slip past.
  FolderContent content = ReadFolder(folder);
  KeptFolders& folders = Folders();
  TrustedRoots roots;
  {
    std::lock_guard lock(folders.mu);
    auto it = folders.folders.find(folder);
    if (it != folders.folders.end() && it->second.content == content) {
      roots.certs = CopyStack(it->second.certs.get());
      roots.store = ShareStore(it->second.store.get());
      if (roots.certs && roots.store) {
        return roots;
      }
      return {};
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
  kept.certs.reset(certs.release(), FreeX509Stack);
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
