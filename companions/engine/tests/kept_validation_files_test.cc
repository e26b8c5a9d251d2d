// The revocation lists and trusted roots that validation keeps in memory:
// kept while their files are unchanged, read again as soon as a file is
// replaced, rewritten or removed, and shared safely between threads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "validation/validate_memory.h"

namespace qor::pkix {
namespace {

namespace fs = std::filesystem;

class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "kept-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// Written beside the target and renamed over it, as the Engine stores a
// fetched list: a new file under the old name.
void Replace(const std::string& path, const std::string& bytes) {
  Write(path + ".new", bytes);
  ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

EVP_PKEY* Key(int index) {
  static EVP_PKEY* keys[2] = {EVP_EC_gen("P-256"), EVP_EC_gen("P-256")};
  return keys[index];
}

// A self-signed CA certificate named "Kept CA" with key `index`: both keys
// give the same name, so only the signature tells them apart.
UniquePtr<X509> Ca(int index) {
  UniquePtr<X509> cert(X509_new());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Kept CA"),
                             -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), index + 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), Key(index));
  X509_sign(cert.get(), Key(index), EVP_sha256());
  return cert;
}

// A DER list issued by Ca(index), current from thisUpdate seconds from now
// for a week, revoking serials 1000 .. 1000 + revoked - 1.
std::string List(int index, long thisUpdate, int revoked = 3) {
  UniquePtr<X509> ca = Ca(index);
  UniquePtr<X509_CRL> crl(X509_CRL_new());
  X509_CRL_set_version(crl.get(), 1);
  X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(ca.get()));
  ASN1_TIME* last = X509_gmtime_adj(nullptr, thisUpdate);
  ASN1_TIME* next = X509_gmtime_adj(nullptr, 7 * 86400);
  X509_CRL_set1_lastUpdate(crl.get(), last);
  X509_CRL_set1_nextUpdate(crl.get(), next);
  ASN1_TIME_free(last);
  ASN1_TIME_free(next);
  for (int i = 0; i < revoked; ++i) {
    X509_REVOKED* entry = X509_REVOKED_new();
    ASN1_INTEGER* serial = ASN1_INTEGER_new();
    ASN1_INTEGER_set(serial, 1000 + i);
    ASN1_TIME* when = X509_gmtime_adj(nullptr, -600);
    X509_REVOKED_set_serialNumber(entry, serial);
    X509_REVOKED_set_revocationDate(entry, when);
    X509_CRL_add0_revoked(crl.get(), entry);
    ASN1_INTEGER_free(serial);
    ASN1_TIME_free(when);
  }
  X509_CRL_sort(crl.get());
  X509_CRL_sign(crl.get(), Key(index), EVP_sha256());
  unsigned char* der = nullptr;
  const int size = i2d_X509_CRL(crl.get(), &der);
  std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(size));
  OPENSSL_free(der);
  return bytes;
}

std::string Der(X509_CRL* crl) {
  unsigned char* der = nullptr;
  const int size = i2d_X509_CRL(crl, &der);
  std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(size));
  OPENSSL_free(der);
  return bytes;
}

std::string Pem(X509* cert) {
  UniquePtr<BIO> bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

constexpr size_t kMax = 1 << 20;

TEST(KeptListTest, OneParsingServesWhileTheFileIsUnchanged) {
  Folder folder;
  const std::string path = folder / "a.crl";
  const std::string list = List(0, -3600);
  Write(path, list);
  auto first = KeptCrl(path, kMax);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Der(first->crl()), list);
  EXPECT_EQ(KeptCrl(path, kMax), first);
}

// Each change leaves a list of the same size at the same place: only the
// file's identity or its last bytes show that it is another list.
TEST(KeptListTest, AChangedFileIsReadAgain) {
  struct Case {
    const char* name;
    void (*change)(const std::string& path, const std::string& bytes);
  };
  const Case kCases[] = {
      {"replaced by a rename", Replace},
      {"rewritten in place", Write},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    const std::string path = folder / "a.crl";
    const std::string before = List(0, -3600);
    // ECDSA signatures vary in length by a byte or two.
    std::string after = List(0, -7200);
    while (after.size() != before.size()) {
      after = List(0, -7200);
    }
    Write(path, before);
    auto kept = KeptCrl(path, kMax);
    ASSERT_NE(kept, nullptr);
    c.change(path, after);
    auto again = KeptCrl(path, kMax);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, kept);
    EXPECT_EQ(Der(again->crl()), after);
    // What was handed out stays whole for whoever still holds it.
    EXPECT_EQ(Der(kept->crl()), before);
  }
}

TEST(KeptListTest, NoListWhereTheFileHoldsNone) {
  Folder folder;
  const std::string path = folder / "a.crl";
  Write(path, List(0, -3600));
  ASSERT_NE(KeptCrl(path, kMax), nullptr);
  struct Case {
    const char* name;
    std::string bytes;  // empty: the file is removed
    size_t maxBytes;
  };
  const Case kCases[] = {
      {"removed", "", kMax},
      {"not a list", "not a list at all", kMax},
      {"larger than allowed", List(0, -3600), 100},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Write(path, List(0, -3600));
    ASSERT_NE(KeptCrl(path, kMax), nullptr);
    if (c.bytes.empty()) {
      ASSERT_EQ(unlink(path.c_str()), 0);
    } else {
      Replace(path, c.bytes);
    }
    EXPECT_EQ(KeptCrl(path, c.maxBytes), nullptr);
  }
}

TEST(KeptListTest, OnlyTheKeyThatSignedIsRemembered) {
  Folder folder;
  const std::string path = folder / "a.crl";
  Write(path, List(0, -3600));
  auto kept = KeptCrl(path, kMax);
  ASSERT_NE(kept, nullptr);
  UniquePtr<X509> genuine = Ca(0);
  UniquePtr<X509> sameName = Ca(1);
  EXPECT_FALSE(kept->SignedBy(sameName.get()));
  EXPECT_TRUE(kept->SignedBy(genuine.get()));
  EXPECT_TRUE(kept->SignedBy(genuine.get()));
  EXPECT_FALSE(kept->SignedBy(sameName.get()));
}

TEST(KeptTrustedRootsTest, TheStoreFollowsTheFolder) {
  Folder folder;
  UniquePtr<X509> first = Ca(0);
  UniquePtr<X509> second = Ca(1);
  Write(folder / "first.pem", Pem(first.get()));
  TrustedRoots roots = KeptTrustedRoots(folder.path());
  ASSERT_NE(roots.store, nullptr);
  ASSERT_EQ(sk_X509_num(roots.certs.get()), 1);
  EXPECT_EQ(KeptTrustedRoots(folder.path()).store.get(), roots.store.get());

  Write(folder / "second.pem", Pem(second.get()));
  TrustedRoots added = KeptTrustedRoots(folder.path());
  EXPECT_NE(added.store.get(), roots.store.get());
  EXPECT_EQ(sk_X509_num(added.certs.get()), 2);

  // The same size and name: only the bytes differ.
  Write(folder / "first.pem", Pem(second.get()));
  Write(folder / "second.pem", Pem(first.get()));
  TrustedRoots swapped = KeptTrustedRoots(folder.path());
  EXPECT_NE(swapped.store.get(), added.store.get());
  ASSERT_EQ(sk_X509_num(swapped.certs.get()), 2);
  EXPECT_EQ(X509_cmp(sk_X509_value(swapped.certs.get(), 0), second.get()), 0);

  ASSERT_EQ(unlink((folder / "first.pem").c_str()), 0);
  ASSERT_EQ(unlink((folder / "second.pem").c_str()), 0);
  EXPECT_EQ(sk_X509_num(KeptTrustedRoots(folder.path()).certs.get()), 0);
}

// Once the folder's stamps have stood long enough to be trusted (the
// content is then no longer read on every call), a root rewritten in
// place with the same size and name is still seen at once.
TEST(KeptTrustedRootsTest, ARewriteAfterTheStampsSettledIsSeen) {
  Folder folder;
  UniquePtr<X509> first = Ca(0);
  UniquePtr<X509> second = Ca(1);
  Write(folder / "root.pem", Pem(first.get()));
  TrustedRoots roots = KeptTrustedRoots(folder.path());
  ASSERT_EQ(sk_X509_num(roots.certs.get()), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  // Read whole once more, long after the stamps were first seen: settled.
  EXPECT_EQ(KeptTrustedRoots(folder.path()).store.get(), roots.store.get());
  EXPECT_EQ(KeptTrustedRoots(folder.path()).store.get(), roots.store.get());

  Write(folder / "root.pem", Pem(second.get()));
  TrustedRoots rewritten = KeptTrustedRoots(folder.path());
  EXPECT_NE(rewritten.store.get(), roots.store.get());
  ASSERT_EQ(sk_X509_num(rewritten.certs.get()), 1);
  EXPECT_EQ(X509_cmp(sk_X509_value(rewritten.certs.get(), 0), second.get()), 0);
}

// Validations on many threads share the kept lists while another thread
// replaces the file: every list handed out is whole and one of the two.
TEST(KeptListTest, ThreadsShareListsWhileTheFileIsReplaced) {
  Folder folder;
  const std::string path = folder / "a.crl";
  const std::string lists[2] = {List(0, -3600, 200), List(0, -7200, 300)};
  Write(path, lists[0]);
  UniquePtr<X509> issuer = Ca(0);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      UniquePtr<ASN1_INTEGER> serial(ASN1_INTEGER_new());
      ASN1_INTEGER_set(serial.get(), 1100);
      while (!stop.load()) {
        auto kept = KeptCrl(path, kMax);
        X509_REVOKED* entry = nullptr;
        if (kept == nullptr || !kept->SignedBy(issuer.get()) ||
            X509_CRL_get0_by_serial(kept->crl(), &entry, serial.get()) != 1) {
          ++bad;
          continue;
        }
        const std::string der = Der(kept->crl());
        if (der != lists[0] && der != lists[1]) {
          ++bad;
        }
      }
    });
  }
  for (int i = 0; i < 40; ++i) {
    Replace(path, lists[(i + 1) % 2]);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stop = true;
  for (std::thread& t : threads) {
    t.join();
  }
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace qor::pkix
