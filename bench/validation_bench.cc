// ValidateCertificate through the library and the reference Engine, with
// current revocation lists in the Engine's cache folder, against raw
// OpenSSL verifying the same chain with a store that holds the roots and
// the lists in memory. A small list and one of 50,000 entries (about
// 1.1 MB): the library's side reads the cache folder, the raw side never
// does, so the ratio shows what reading and parsing cost per call. The raw
// side checks the user's certificate against its list
// (X509_V_FLAG_CRL_CHECK), which verifies that list's signature once per
// call: what any program that keeps its lists parsed pays.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_area.h"
#include "library_copy.h"
#include "pki_builder.h"
#include "temp_folder.h"

namespace wendrel::bench {
namespace {

using tsatest::Cert;
using tsatest::Crl;
using tsatest::kDay;

// These two strings serve twice: IssueCert receives them for the certificates, and CacheName turns
// them into the names of the cached lists. Both uses must see the same bytes, or a list would lie
// under a name that does not belong to its URL.
constexpr char kIssuerListUrl[] = "http://127.0.0.1:9/issuer.crl";
constexpr char kRootListUrl[] = "http://127.0.0.1:9/root.crl";

struct StoreFree {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
// Frees the lists along with the stack that holds them, so a list pushed onto the stack must not
// be freed anywhere else.
struct CrlStackFree {
  void operator()(STACK_OF(X509_CRL) * crls) const {
    sk_X509_CRL_pop_free(crls, X509_CRL_free);
  }
};

// One benchmarked list size. The registered benchmarks keep raw pointers to it, so it lives on the
// heap and must not move or go away before they have run.
struct Lists {
  const char* name;
  int entries;
  std::string cacheFolder;
  // The roots' store and the parsed lists, kept in memory: what a program
  // that reads its lists once hands to each verification.
  std::unique_ptr<X509_STORE, StoreFree> store;
  // Only lent to each verification context, so it has to outlive them all.
  std::unique_ptr<STACK_OF(X509_CRL), CrlStackFree> crls;
};

// Members are destroyed in reverse order: the lists and the library go first, and the folder they
// use is removed last.
struct Setup {
  TempFolder folder;
  std::unique_ptr<LibraryCopy> library;
  Cert root, intermediate, leaf;
  std::string trustFolder;
  std::vector<std::unique_ptr<Lists>> lists;
};

// A current list of `issuer` revoking `entries` serials none of the chain
// carries.
Crl BigList(X509* issuer, EVP_PKEY* key, int entries) {
  Crl crl(X509_CRL_new());
  // The version field counts from zero, so 1 means a v2 list.
  X509_CRL_set_version(crl.get(), 1);
  X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(issuer));
  // Issued an hour ago and due in seven days, so the list stays current for the whole run.
  ASN1_TIME* last = X509_gmtime_adj(nullptr, -3600);
  ASN1_TIME* next = X509_gmtime_adj(nullptr, 7 * kDay);
  X509_CRL_set1_lastUpdate(crl.get(), last);
  X509_CRL_set1_nextUpdate(crl.get(), next);
  // One date serves every entry because the setter copies it, as the serial's setter does; hence
  // both are freed here. The entry itself passes to the list.
  ASN1_TIME* when = X509_gmtime_adj(nullptr, -kDay);
  for (int i = 0; i < entries; ++i) {
    X509_REVOKED* entry = X509_REVOKED_new();
    ASN1_INTEGER* serial = ASN1_INTEGER_new();
    // Serials of the size CAs give (about 8 bytes).
    ASN1_INTEGER_set_uint64(serial, 0x1000000000000000ULL + i * 7919ULL);
    X509_REVOKED_set_serialNumber(entry, serial);
    X509_REVOKED_set_revocationDate(entry, when);
    X509_CRL_add0_revoked(crl.get(), entry);
    ASN1_INTEGER_free(serial);
  }
  ASN1_TIME_free(when);
  ASN1_TIME_free(last);
  ASN1_TIME_free(next);
  // Sorting changes the encoded order of the entries, which the signature covers, so signing has
  // to come last.
  X509_CRL_sort(crl.get());
  X509_CRL_sign(crl.get(), key, EVP_sha256());
  return crl;
}

// The SHA-256 of the URL, without its terminating zero, as 64 lowercase hex digits plus ".crl". A
// digest byte 0xA7 becomes "a7": the high half picks the first digit, the low half the second.
std::string CacheName(const char* url) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(url, std::string_view(url).size(), digest, &size, EVP_sha256(),
             nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string name;
  for (unsigned int i = 0; i < size; ++i) {
    name.push_back(kHex[digest[i] >> 4]);
    name.push_back(kHex[digest[i] & 15]);
  }
  return name + ".crl";
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return out.good();
}

void Raw(benchmark::State& state, const Setup* setup, const Lists* lists) {
  for (auto _ : state) {
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    // No untrusted certificates are passed (the null), so the intermediate has to be found in the
    // store.
    bool ok =
        ctx != nullptr && X509_STORE_CTX_init(ctx, lists->store.get(),
                                              setup->leaf.get(), nullptr) == 1;
    if (ok) {
      // The context does not take ownership, so freeing it below leaves the lists intact for the
      // next iteration.
      X509_STORE_CTX_set0_crls(ctx, lists->crls.get());
      X509_STORE_CTX_set_flags(ctx, X509_V_FLAG_CRL_CHECK);
      ok = X509_verify_cert(ctx) == 1;
    }
    // Runs before the error exit, so a failed pass releases its context too; a null one is
    // accepted.
    X509_STORE_CTX_free(ctx);
    if (!ok) {
      state.SkipWithError("OpenSSL refused the chain");
      break;
    }
  }
}

void Library(benchmark::State& state, const Setup* setup, const Lists* lists) {
  // Both list sizes run in one process, so each run points the variables at its own folders,
  // overwriting the previous values, before timing starts.
  setenv("QOR_TRUST_DIR", setup->trustFolder.c_str(), 1);
  setenv("QOR_CRL_CACHE_DIR", lists->cacheFolder.c_str(), 1);
  const LibraryApi& api = setup->library->api();
  for (auto _ : state) {
    if (api.ValidateCertificate() != 0) {
      state.SkipWithError("ValidateCertificate failed");
      break;
    }
  }
}

// A folder that already exists counts as success; failures come back as false rather than as an
// exception.
bool MakeFolder(const std::string& path) {
  std::error_code failed;
  std::filesystem::create_directories(path, failed);
  return !failed;
}

// The benchmarks fetch this pointer when they run, after RegisterArea has returned, so it must
// stay set until the AtEnd action.
std::unique_ptr<Setup> gSetup;

}  // namespace

bool RegisterArea(std::vector<Figure>* figures, std::string* error) {
  gSetup = std::make_unique<Setup>();
  AtEnd([] { gSetup.reset(); });
  Setup& setup = *gSetup;
  try {
    // Key 0 signs for the root, key 1 for the intermediate, and key 2 belongs to the user, whose
    // private key is loaded into the library further down.
    EVP_PKEY* rootKey = tsatest::SharedKey(0);
    EVP_PKEY* issuerKey = tsatest::SharedKey(1);
    EVP_PKEY* userKey = tsatest::SharedKey(2);
    // A null issuer with the root's own key makes it self-signed. Each certificate below is signed
    // with its parent's key and expires before its parent.
    setup.root =
        tsatest::IssueCert({"Bench Root CA", true, -kDay, 3650 * kDay, {}, {}},
                           rootKey, nullptr, rootKey);
    setup.intermediate = tsatest::IssueCert(
        {"Bench Intermediate CA", true, -kDay, 1825 * kDay, {}, {kRootListUrl}},
        issuerKey, setup.root.get(), rootKey);
    setup.leaf = tsatest::IssueCert(
        {"Bench User", false, -kDay, 365 * kDay, {}, {kIssuerListUrl}}, userKey,
        setup.intermediate.get(), issuerKey);
    setup.trustFolder = setup.folder / "trust";
    if (!MakeFolder(setup.trustFolder) ||
        !WriteBytes(setup.trustFolder + "/root.pem",
                    tsatest::Pem(setup.root.get())) ||
        !WriteBytes(setup.trustFolder + "/intermediate.pem",
                    tsatest::Pem(setup.intermediate.get()))) {
      *error = "cannot write the trusted roots";
      return false;
    }
    // An empty list, shared by both sizes; only the issuer's list grows.
    Crl rootList = BigList(setup.root.get(), rootKey, 0);
    struct Size {
      const char* name;
      int entries;
    };
    for (const Size& size :
         {Size{"10 entries", 10}, Size{"50000 entries", 50000}}) {
      auto lists = std::make_unique<Lists>();
      lists->name = size.name;
      lists->entries = size.entries;
      lists->cacheFolder =
          setup.folder / ("cache-" + std::to_string(size.entries));
      Crl issuerList =
          BigList(setup.intermediate.get(), issuerKey, size.entries);
      if (!MakeFolder(lists->cacheFolder) ||
          !WriteBytes(lists->cacheFolder + "/" + CacheName(kIssuerListUrl),
                      tsatest::Der(issuerList.get())) ||
          !WriteBytes(lists->cacheFolder + "/" + CacheName(kRootListUrl),
                      tsatest::Der(rootList.get()))) {
        *error = "cannot write the cached lists";
        return false;
      }
      lists->store.reset(X509_STORE_new());
      for (X509* cert : {setup.root.get(), setup.intermediate.get()}) {
        const std::string der = tsatest::Der(cert);
        const auto* p = reinterpret_cast<const unsigned char*>(der.data());
        // Parsing advances p, not the buffer. The store takes its own reference to the
        // certificate, so the one held here is dropped right after adding.
        X509* copy = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
        X509_STORE_add_cert(lists->store.get(), copy);
        X509_free(copy);
      }
      // Read back from their DER, as a program that reads its lists once
      // holds them.
      lists->crls.reset(sk_X509_CRL_new_null());
      for (X509_CRL* crl : {issuerList.get(), rootList.get()}) {
        const std::string der = tsatest::Der(crl);
        const auto* p = reinterpret_cast<const unsigned char*>(der.data());
        // Unlike the store above, the stack takes over the parsed list itself, so nothing is freed
        // here.
        sk_X509_CRL_push(
            lists->crls.get(),
            d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size())));
      }
      setup.lists.push_back(std::move(lists));
    }
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
  setup.library = LibraryCopy::Open(WENDREL_BENCH_REFERENCE_ENGINE,
                                    WENDREL_BENCH_INSTANT_DIALOG, error);
  // LoadCert is reached only once the library is open. ValidateCertificate takes no arguments, so
  // the certificate it checks has to be loaded before any benchmark runs.
  if (setup.library == nullptr ||
      !setup.library->LoadCert(
          tsatest::Base64(tsatest::Der(setup.leaf.get())),
          tsatest::Base64(tsatest::Pkcs8Der(tsatest::SharedKey(2))), error)) {
    return false;
  }
  for (const auto& lists : setup.lists) {
    const Lists* l = lists.get();
    const std::string suffix =
        "ValidateCertificate/" + std::to_string(l->entries) + "entries";
    // The figure below receives these same names to find its timings, so they must match the
    // registered ones, for example "validation/library/ValidateCertificate/10entries".
    const std::string library = "validation/library/" + suffix;
    const std::string raw = "validation/kept-store/" + suffix;
    benchmark::RegisterBenchmark(library.c_str(), [l](benchmark::State& s) {
      Library(s, gSetup.get(), l);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(raw.c_str(), [l](benchmark::State& s) {
      Raw(s, gSetup.get(), l);
    })->Unit(benchmark::kMicrosecond);
    figures->push_back(RateFigure(
        std::string("ValidateCertificate, cached lists of ") + l->name +
            ", reference Engine, against X509_verify_cert with a store "
            "and lists kept in memory (X509_V_FLAG_CRL_CHECK)",
        library, raw, 0.9));
  }
  return true;
}

}  // namespace wendrel::bench
