#include "certificates/npki_listing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/ascii.h"
#include "certificates/cert_fields.h"
#include "certificates/certificate.h"
#include "core/json_writer.h"
#include "system/file_io.h"
#include "system/system_files.h"

namespace qor {
namespace {

constexpr std::size_t kMaxCertificateFile = 1 << 20;

// Sub-folder names of `path`, sorted. Null when unreadable.
std::unique_ptr<std::vector<std::string>> SubFolders(const std::string& path) {
  const std::optional<std::vector<sys::FolderEntry>> entries =
      sys::ReadFolder(path);
  if (!entries) {
    return nullptr;
  }
  // An empty folder gives a non-null, empty list, so callers can tell it from an unreadable one.
  auto names = std::make_unique<std::vector<std::string>>();
  for (const sys::FolderEntry& e : *entries) {
    if (e.folder) {
      names->push_back(e.name);
    }
  }
  std::sort(names->begin(), names->end());
  return names;
}

bool IsFile(const std::string& path) { return sys::IsRegularFile(path); }


// The path is kept beside the finished JSON because sorting and duplicate removal compare paths.
struct Entry {
  std::string certPath;
  std::string json;
};

// Entries the policy filter kept back, by certificate path (a folder named
// twice counts once).
using HiddenPaths = std::vector<std::string>;

// Leaves both lists alone when a file is missing, unreadable or not a certificate; only a parsed
// certificate that the filter refuses counts as hidden.
void AddEntry(const std::string& folder, const PolicyFilter& filter,
              std::vector<Entry>& out, HiddenPaths& hidden) {
  const std::string certPath = folder + "/signCert.der";
  const std::string keyPath = folder + "/signPri.key";
  // The key file is only tested for existence; its content is not read here.
  if (!IsFile(certPath) || !IsFile(keyPath)) {
    return;
  }
  Expected<SecureBytes> der = ReadSmallFile(certPath, kMaxCertificateFile);
  if (!der) {
    return;
  }
  UniquePtr<X509> cert = ParseCertificateDer(*der);
  if (!cert) {
    return;
  }
  const std::vector<std::string> policies = PolicyOids(cert.get());
  if (!filter.Accepts(policies)) {
    hidden.push_back(certPath);
    return;
  }
  Entry e;
  e.certPath = certPath;
  // The filter saw every policy, but only the first is listed, or an empty text when there is
  // none.
  e.json =
      JsonObject()
          .Add("subject", NameText(X509_get_subject_name(cert.get())))
          .Add("issuer", NameText(X509_get_issuer_name(cert.get())))
          .Add("policy", policies.empty() ? std::string() : policies.front())
          .Add("policyName", PolicyName(cert.get()))
          .Add("validFrom", TimeText(X509_get0_notBefore(cert.get())))
          .Add("validTo", TimeText(X509_get0_notAfter(cert.get())))
          .Add("expired", IsExpired(cert.get()) ? "true" : "false")
          .Add("certPath", certPath)
          .Add("keyPath", keyPath)
          .Finish();
  out.push_back(std::move(e));
}

// False when `root` itself cannot be read.
bool ListFolder(const std::string& root, const PolicyFilter& filter,
                std::vector<Entry>& out, HiddenPaths& hidden) {
  const auto issuers = SubFolders(root);
  if (!issuers) {
    return false;
  }
  for (const std::string& issuer : *issuers) {
    const std::string issuerPath = root + "/" + issuer;
    const auto users = SubFolders(issuerPath);
    // Only the root decides the return value: an unreadable issuer folder is skipped even in a
    // strict listing.
    if (!users) {
      continue;
    }
    for (const std::string& user : *users) {
      // Any letter case is entered, and the path below keeps the name as found, which matters on
      // case-sensitive file systems.
      if (!wendrel::base::EqualsIgnoringCase(user, "USER")) {
        continue;
      }
      const std::string userPath = issuerPath + "/" + user;
      const auto subjects = SubFolders(userPath);
      // A null list ends the loop before size() is reached, so an unreadable USER folder adds
      // nothing.
      for (std::size_t i = 0; subjects && i < subjects->size(); ++i) {
        AddEntry(userPath + "/" + (*subjects)[i], filter, out, hidden);
      }
    }
  }
  return true;
}

// "/a/NPKI//" becomes "/a/NPKI", while a lone "/" stays. Without this, two spellings of one root
// would give different certificate paths and both would be listed.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

}  // namespace

// An empty QOR_NPKI_DIR counts as unset. It may repeat a system folder; the listing removes the
// doubles.
std::vector<std::string> DefaultCertificateFolders() {
  std::vector<std::string> folders = sys::SystemCertificateFolders();
  if (const std::optional<std::string> extra =
          sys::EnvironmentText("QOR_NPKI_DIR");
      extra && !extra->empty()) {
    folders.push_back(*extra);
  }
  return folders;
}

Expected<std::string> ListCertificatesJson(
    const std::vector<std::string>& folders, const PolicyFilter& filter,
    bool strict) {
  std::vector<Entry> entries;
  HiddenPaths hidden;
  for (const std::string& folder : folders) {
    const std::string root = WithoutTrailingSlash(folder);
    // ListFolder must stay left of `strict`, or a lenient listing would never walk the folder. A
    // strict failure drops the entries gathered from earlier folders.
    if (!ListFolder(root, filter, entries, hidden) && strict) {
      return Fail(err::kFolderUnreadable,
                  "cannot read the certificate folder \"" + folder + "\"");
    }
  }
  // std::unique removes only neighbours, so equal paths must be brought together first.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.certPath < b.certPath;
  });
  // The same folder named twice (QOR_NPKI_DIR = $HOME/NPKI) lists once.
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const Entry& a, const Entry& b) {
                              return a.certPath == b.certPath;
                            }),
                entries.end());
  std::string array = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i != 0) {
      array += ',';
    }
    array += entries[i].json;
  }
  array += ']';
  std::sort(hidden.begin(), hidden.end());
  hidden.erase(std::unique(hidden.begin(), hidden.end()), hidden.end());
  std::string searched = "[";
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (i != 0) {
      searched += ',';
    }
    // Folders are reported as the caller gave them, trailing slashes and repeats included.
    AppendJsonString(searched, folders[i]);
  }
  searched += ']';
  return JsonObject()
      .AddRaw("certificates", array)
      .AddRaw("folders", searched)
      .Add("hiddenByPolicy", std::to_string(hidden.size()))
      .Finish();
}

}  // namespace qor
