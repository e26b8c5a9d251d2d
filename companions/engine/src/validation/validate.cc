#include "validation/validate.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/ossl_ptr.h"
#include "system/system_files.h"
#include "validation/validate_budget.h"
#include "validation/validate_errors.h"
#include "validation/validate_fetch.h"
#include "validation/validate_files.h"
#include "validation/validate_memory.h"

namespace qor::pkix {
namespace {

constexpr std::size_t kMaxCertBytes = 1 << 20;
constexpr std::size_t kMaxCrlBytes = 64 << 20;
// Issuers fetched for one validation; real chains are far shorter, and the
// cap ends loops of certificates that name each other.
constexpr int kMaxFetchedIssuers = 8;
constexpr int kMaxChainSteps = 16;

ValidationOutcome Fail(uint32_t code, std::string message) {
  return ValidationOutcome{code, std::move(message)};
}

std::string NameText(const X509_NAME* name) {
  UniquePtr<BIO> bio(BIO_new(BIO_s_mem()));
  if (!bio || name == nullptr ||
      X509_NAME_print_ex(bio.get(), name, 0,
                         XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) {
    return "(unprintable name)";
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size))
                  : std::string();
}

std::string Subject(X509* cert) {
  return "\"" + NameText(X509_get_subject_name(cert)) + "\"";
}

std::string TimeText(const ASN1_TIME* time) {
  UniquePtr<BIO> bio(BIO_new(BIO_s_mem()));
  if (!bio || time == nullptr || ASN1_TIME_print(bio.get(), time) != 1) {
    return "(unknown time)";
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

X509* FindIssuer(STACK_OF(X509) * pool, X509* subject) {
  for (int i = 0; i < sk_X509_num(pool); ++i) {
    X509* candidate = sk_X509_value(pool, i);
    if (X509_check_issued(candidate, subject) == X509_V_OK) {
      return candidate;
    }
  }
  return nullptr;
}

// Names and key identifiers are public, so anyone can answer with a
// certificate that matches them; only the signature over `subject` shows
// that `issuer` holds the key that made it.
bool SignedSubject(X509* issuer, X509* subject) {
  EVP_PKEY* key = X509_get0_pubkey(issuer);
  const bool ok = key != nullptr &&
                  X509_check_issued(issuer, subject) == X509_V_OK &&
                  X509_verify(subject, key) == 1;
  ERR_clear_error();
  return ok;
}

X509* FindSigningIssuer(STACK_OF(X509) * pool, X509* subject) {
  for (int i = 0; i < sk_X509_num(pool); ++i) {
    if (SignedSubject(sk_X509_value(pool, i), subject)) {
      return sk_X509_value(pool, i);
    }
  }
  return nullptr;
}

// The certificates as PEM, the cache form of the issuers of one URL.
std::optional<std::string> PemOf(STACK_OF(X509) * certs) {
  UniquePtr<BIO> bio(BIO_new(BIO_s_mem()));
  for (int i = 0; bio && i < sk_X509_num(certs); ++i) {
    if (PEM_write_bio_X509(bio.get(), sk_X509_value(certs, i)) != 1) {
      return std::nullopt;
    }
  }
  char* data = nullptr;
  const long size = bio ? BIO_get_mem_data(bio.get(), &data) : 0;
  if (size <= 0) {
    return std::nullopt;
  }
  return std::string(data, static_cast<std::size_t>(size));
}

bool StillValid(X509* cert) {
  return X509_cmp_current_time(X509_get0_notAfter(cert)) > 0;
}

bool SignedBy(X509_CRL* crl, X509* issuer) {
  EVP_PKEY* key = X509_get0_pubkey(issuer);
  const bool ok = key != nullptr &&
                  X509_NAME_cmp(X509_CRL_get_issuer(crl),
                                X509_get_subject_name(issuer)) == 0 &&
                  X509_CRL_verify(crl, key) == 1;
  ERR_clear_error();
  return ok;
}

bool ListCurrent(X509_CRL* crl) {
  const ASN1_TIME* next = X509_CRL_get0_nextUpdate(crl);
  return X509_cmp_current_time(X509_CRL_get0_lastUpdate(crl)) <= 0 &&
         (next == nullptr || X509_cmp_current_time(next) > 0);
}

// A cached list is reused only while it says when it stops being current.
bool CachedListCurrent(X509_CRL* crl) {
  return X509_CRL_get0_nextUpdate(crl) != nullptr && ListCurrent(crl);
}

uint32_t CodeForVerifyError(int error) {
  switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return kCertExpired;
    case X509_V_ERR_CERT_REVOKED:
      return kCertRevoked;
    case X509_V_ERR_CRL_HAS_EXPIRED:
    case X509_V_ERR_CRL_NOT_YET_VALID:
      return kCrlOutsideValidity;
    case X509_V_ERR_OUT_OF_MEM:
      return kValidationInternal;
    default:
      return kNotSupported;
  }
}

void Append(std::string& errors, const std::string& error) {
  if (!errors.empty()) {
    errors += "; ";
  }
  errors += error;
}

class Validator {
 public:
  explicit Validator(const ValidationSettings& settings)
      : settings_(settings),
        cacheBase_(WithSlash(settings.cacheDir)),
        budget_(settings.limits) {}

  ValidationOutcome Run(X509* leaf) {
    if (X509_cmp_current_time(X509_get0_notAfter(leaf)) < 0) {
      return Fail(kCertExpired, "the certificate expired on " +
                                    TimeText(X509_get0_notAfter(leaf)));
    }
    if (X509_cmp_current_time(X509_get0_notBefore(leaf)) > 0) {
      return Fail(kNotSupported, "the certificate is not valid before " +
                                     TimeText(X509_get0_notBefore(leaf)));
    }
    TrustedRoots roots = KeptTrustedRoots(settings_.trustDir);
    trusted_ = std::move(roots.certs);
    store_ = std::move(roots.store);
    untrusted_.reset(sk_X509_new_null());
    crls_.reset(sk_X509_CRL_new_null());
    if (!trusted_ || !store_ || !untrusted_ || !crls_) {
      return Fail(kValidationInternal, "out of memory");
    }
    if (sk_X509_num(trusted_.get()) == 0) {
      return Fail(kNotSupported, "no trusted root certificate in \"" +
                                     settings_.trustDir + "\"");
    }
    if (ValidationOutcome o = CompleteChain(leaf); o.code != 0) {
      return o;
    }
    if (VerifiedWithKeptLists(leaf)) {
      return {};
    }
    UniquePtr<STACK_OF(X509)> chain;
    if (ValidationOutcome o = Verify(leaf, false, &chain); o.code != 0) {
      return o;
    }
    // Every certificate below the trust anchor needs a current list from
    // its issuer; the anchor itself is trusted as it is.
    for (int i = 0; i + 1 < sk_X509_num(chain.get()); ++i) {
      if (ValidationOutcome o = ObtainCrl(sk_X509_value(chain.get(), i),
                                          sk_X509_value(chain.get(), i + 1));
          o.code != 0) {
        return o;
      }
    }
    return Verify(leaf, true, nullptr);
  }

 private:
  // Fetches the issuers that neither the trusted folder nor the fetched
  // pool holds, up to a self-issued certificate or a trusted one.
  ValidationOutcome CompleteChain(X509* leaf) {
    X509* current = leaf;
    int fetched = 0;
    for (int step = 0; step < kMaxChainSteps; ++step) {
      if (X509_check_issued(current, current) == X509_V_OK ||
          FindIssuer(trusted_.get(), current) != nullptr) {
        return {};
      }
      if (X509* issuer = FindSigningIssuer(untrusted_.get(), current)) {
        current = issuer;
        continue;
      }
      if (fetched++ == kMaxFetchedIssuers) {
        break;
      }
      X509* issuer = nullptr;
      if (ValidationOutcome o = FetchIssuer(current, &issuer); o.code != 0) {
        return o;
      }
      current = issuer;
    }
    return Fail(kNotSupported, "the certificate chain is too long");
  }

  // The common case in one verification instead of two: every list the
  // chain needs is kept in memory and current. The chain is walked as
  // CompleteChain walked it, and each certificate takes the list of its
  // first distribution point, as ObtainCrl would. Only a success counts;
  // anything else (a list to fetch, a chain OpenSSL builds otherwise, any
  // failure) goes the full way, so that outcomes and their order stay
  // those of the full way.
  //
  // A kept list's signature was checked when it was first used and is
  // remembered while its file is unchanged, so the chain is verified
  // without the lists, and each certificate (the anchor too, against the
  // list it issued, as the full way's check of the whole chain does) is
  // looked up in its list. A list with anything more than plain entries,
  // or a certificate listed, leaves the verdict to the full way.
  bool VerifiedWithKeptLists(X509* leaf) {
    if (cacheBase_.empty()) {
      return false;
    }
    struct Step {
      X509* subject;
      X509* issuer;
      std::shared_ptr<const KeptList> list;
    };
    std::vector<Step> steps;
    X509* current = leaf;
    for (int step = 0; X509_check_issued(current, current) != X509_V_OK;
         ++step) {
      X509* issuer = FindIssuer(trusted_.get(), current);
      if (issuer == nullptr) {
        issuer = FindIssuer(untrusted_.get(), current);
      }
      const std::vector<std::string> urls = CrlUrls(current);
      if (step == kMaxChainSteps || issuer == nullptr || urls.empty()) {
        return Restart();
      }
      const std::string name = CacheFileName(urls.front(), ".crl");
      std::shared_ptr<const KeptList> kept =
          name.empty() ? nullptr : KeptCrl(cacheBase_ + name, kMaxCrlBytes);
      if (!kept || !kept->SignedBy(issuer) || !CachedListCurrent(kept->crl()) ||
          X509_CRL_up_ref(kept->crl()) != 1) {
        return Restart();
      }
      if (Keep(UniquePtr<X509_CRL>(kept->crl())).code != 0) {
        return Restart();
      }
      steps.push_back({current, issuer, std::move(kept)});
      current = issuer;
    }
    UniquePtr<STACK_OF(X509)> chain;
    if (Verify(leaf, false, &chain).code != 0 ||
        sk_X509_num(chain.get()) != static_cast<int>(steps.size()) + 1) {
      return Restart();
    }
    X509* anchor = sk_X509_value(chain.get(), sk_X509_num(chain.get()) - 1);
    const KeptList* anchorList = nullptr;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      const int at = static_cast<int>(i);
      if (X509_cmp(sk_X509_value(chain.get(), at), s.subject) != 0 ||
          X509_cmp(sk_X509_value(chain.get(), at + 1), s.issuer) != 0 ||
          !s.list->CertainlyNotRevoked(s.subject, s.issuer)) {
        return Restart();
      }
      if (X509_cmp(s.issuer, anchor) == 0) {
        anchorList = s.list.get();
      }
    }
    if (anchorList == nullptr ||
        !anchorList->CertainlyNotRevoked(anchor, anchor)) {
      return Restart();
    }
    return true;
  }

  // Forgets the lists taken so far: false, for VerifiedWithKeptLists.
  bool Restart() {
    crls_.reset(sk_X509_CRL_new_null());
    return false;
  }

  ValidationOutcome FetchIssuer(X509* subject, X509** issuer) {
    const std::string wanted =
        "\"" + NameText(X509_get_issuer_name(subject)) + "\"";
    const std::vector<std::string> urls = CaIssuerUrls(subject);
    if (urls.empty()) {
      return Fail(kIssuerNotFetched,
                  "the issuer " + wanted + " of " + Subject(subject) +
                      " is not trusted and no caIssuers URL names it");
    }
    bool forged = false;
    bool spentNoted = false;
    std::string errors;
    for (const std::string& url : urls) {
      const std::string name = CacheFileName(url, ".cer");
      if (name.empty()) {
        return Fail(kValidationInternal, "SHA-256 is unavailable");
      }
      if (std::optional<std::string> cached = ReadCache(name, kMaxCertBytes)) {
        if (TakeIssuers(*cached, subject, true, issuer) == Taken::kSigned) {
          return {};
        }
        // An issuer that expired or no longer signs the certificate (a
        // changed CA key, a copy stored by an older release) would be
        // preferred to the URL for good: the URL decides again.
        DropCacheFile(settings_.cacheDir, name);
      }
      std::optional<std::string> fetched =
          FetchWithinBudget(url, settings_.certFetch, errors, spentNoted);
      if (!fetched) {
        continue;
      }
      std::string keep;
      switch (TakeIssuers(*fetched, subject, false, issuer, &keep)) {
        case Taken::kSigned:
          // The cache only saves a later download; failing to write it
          // does not make the issuer any less valid.
          if (!keep.empty()) {
            StoreCacheFile(settings_.cacheDir, name, keep);
          }
          return {};
        case Taken::kNotSigned:
          forged = true;
          Append(errors, RedactUrl(url) + ": the certificate named " + wanted +
                             " did not sign " + Subject(subject));
          break;
        case Taken::kNone:
          Append(errors, RedactUrl(url) + ": no issuer certificate of " +
                             Subject(subject));
          break;
      }
    }
    // As for a list signed by another key: something claims to be the
    // issuer and its signature says otherwise.
    return Fail(forged ? kNotSupported : kIssuerNotFetched,
                "the issuer " + wanted + " could not be fetched: " + errors);
  }

  enum class Taken { kSigned, kNotSigned, kNone };

  // Adds to the pool the certificates of `bytes` that signed `subject`
  // (and, for a cached copy, are still valid); the others are dropped, so a
  // forged certificate beside the genuine one is neither used nor cached.
  // `keep` receives what is worth caching.
  Taken TakeIssuers(const std::string& bytes, X509* subject, bool cached,
                    X509** issuer, std::string* keep = nullptr) {
    UniquePtr<STACK_OF(X509)> certs = ParseCertificates(bytes);
    UniquePtr<STACK_OF(X509)> signers(sk_X509_new_null());
    if (!certs || !signers) {
      return Taken::kNone;
    }
    bool named = false;
    while (sk_X509_num(certs.get()) > 0) {
      UniquePtr<X509> cert(sk_X509_shift(certs.get()));
      if (X509_check_issued(cert.get(), subject) != X509_V_OK) {
        continue;
      }
      named = true;
      if (SignedSubject(cert.get(), subject) &&
          (!cached || StillValid(cert.get())) &&
          sk_X509_push(signers.get(), cert.get()) > 0) {
        cert.release();
      }
    }
    if (sk_X509_num(signers.get()) == 0) {
      return named ? Taken::kNotSigned : Taken::kNone;
    }
    if (keep != nullptr) {
      *keep = PemOf(signers.get()).value_or(std::string());
    }
    *issuer = nullptr;
    while (sk_X509_num(signers.get()) > 0) {
      X509* cert = sk_X509_shift(signers.get());
      if (sk_X509_push(untrusted_.get(), cert) <= 0) {
        X509_free(cert);
        break;
      }
      if (*issuer == nullptr) {
        *issuer = cert;
      }
    }
    return *issuer != nullptr ? Taken::kSigned : Taken::kNone;
  }

  ValidationOutcome ObtainCrl(X509* subject, X509* issuer) {
    const std::vector<std::string> urls = CrlUrls(subject);
    if (urls.empty()) {
      return Fail(kNotSupported,
                  Subject(subject) + " names no CRL distribution point");
    }
    bool outsideValidity = false;
    bool foreign = false;
    bool spentNoted = false;
    std::string errors;
    for (const std::string& url : urls) {
      const std::string name = CacheFileName(url, ".crl");
      if (name.empty()) {
        return Fail(kValidationInternal, "SHA-256 is unavailable");
      }
      // Parsed once and kept while the file is unchanged; whether it is
      // current is judged on every use.
      if (std::shared_ptr<const KeptList> cached =
              cacheBase_.empty() ? nullptr
                                 : KeptCrl(cacheBase_ + name, kMaxCrlBytes);
          cached && cached->SignedBy(issuer)) {
        if (CachedListCurrent(cached->crl())) {
          if (X509_CRL_up_ref(cached->crl()) != 1) {
            return Fail(kValidationInternal, "out of memory");
          }
          return Keep(UniquePtr<X509_CRL>(cached->crl()));
        }
        outsideValidity = true;
      }
      std::optional<std::string> fetched =
          FetchWithinBudget(url, settings_.crlFetch, errors, spentNoted);
      if (!fetched) {
        continue;
      }
      UniquePtr<X509_CRL> crl = ParseCrl(*fetched);
      if (!crl || !SignedBy(crl.get(), issuer)) {
        foreign = true;
        Append(errors, RedactUrl(url) + ": no revocation list signed by " +
                           Subject(issuer));
        continue;
      }
      if (!ListCurrent(crl.get())) {
        outsideValidity = true;
        Append(errors,
               RedactUrl(url) + ": the revocation list is current from " +
                   TimeText(X509_CRL_get0_lastUpdate(crl.get())) + " to " +
                   TimeText(X509_CRL_get0_nextUpdate(crl.get())));
        continue;
      }
      unsigned char* der = nullptr;
      const int size = i2d_X509_CRL(crl.get(), &der);
      if (size <= 0) {
        return Fail(kValidationInternal,
                    "the revocation list cannot be encoded");
      }
      const std::string bytes(reinterpret_cast<char*>(der),
                              static_cast<std::size_t>(size));
      OPENSSL_free(der);
      switch (StoreCacheFile(settings_.cacheDir, name, bytes)) {
        case StoreStatus::kFolderNotCreated:
          return Fail(kCrlFolderNotCreated,
                      "the revocation list cache folder \"" +
                          settings_.cacheDir + "\" cannot be created");
        case StoreStatus::kNotWritten:
          return Fail(kCrlNotStored,
                      "the revocation list cannot be stored in \"" +
                          settings_.cacheDir + "\"");
        case StoreStatus::kStored:
          break;
      }
      return Keep(std::move(crl));
    }
    if (outsideValidity) {
      return Fail(kCrlOutsideValidity, "no current revocation list for " +
                                           Subject(subject) + ": " + errors);
    }
    if (foreign) {
      return Fail(kNotSupported, errors);
    }
    return Fail(kCrlNotFetched, "the revocation list of " + Subject(subject) +
                                    " could not be fetched: " + errors);
  }

  // Downloads `url` with the settings the budget leaves of `wanted`.
  // Nothing when the budget is spent (its reason added to `errors` once:
  // `spentNoted`) or the download fails (its reason added); the cached
  // files of the remaining URLs may still answer.
  std::optional<std::string> FetchWithinBudget(const std::string& url,
                                               const HttpSettings& wanted,
                                               std::string& errors,
                                               bool& spentNoted) {
    const std::optional<HttpSettings> limits = budget_.Take(wanted);
    if (!limits) {
      if (!spentNoted) {
        Append(errors, budget_.SpentReason());
        spentNoted = true;
      }
      return std::nullopt;
    }
    FetchResult fetch = FetchUrl(url, *limits);
    if (!fetch.ok) {
      Append(errors, fetch.error);
      return std::nullopt;
    }
    return std::move(fetch.bytes);
  }

  std::optional<std::string> ReadCache(const std::string& name,
                                       std::size_t maxBytes) const {
    if (cacheBase_.empty()) {
      return std::nullopt;
    }
    return ReadFileCapped(cacheBase_ + name, maxBytes);
  }

  ValidationOutcome Keep(UniquePtr<X509_CRL> crl) {
    if (sk_X509_CRL_push(crls_.get(), crl.get()) <= 0) {
      return Fail(kValidationInternal, "out of memory");
    }
    crl.release();
    return {};
  }

  ValidationOutcome Verify(X509* leaf, bool withCrls,
                           UniquePtr<STACK_OF(X509)>* chain) {
    // The store of the trusted roots is shared with other validations:
    // only read here.
    UniquePtr<X509_STORE_CTX> ctx(X509_STORE_CTX_new());
    if (!ctx) {
      return Fail(kValidationInternal, "out of memory");
    }
    if (X509_STORE_CTX_init(ctx.get(), store_.get(), leaf, untrusted_.get()) !=
        1) {
      return Fail(kValidationInternal,
                  "the verification context cannot be set up");
    }
    if (withCrls) {
      X509_STORE_CTX_set0_crls(ctx.get(), crls_.get());
      X509_STORE_CTX_set_flags(
          ctx.get(), X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    }
    const int rc = X509_verify_cert(ctx.get());
    ERR_clear_error();
    if (rc == 1) {
      if (chain != nullptr) {
        chain->reset(X509_STORE_CTX_get1_chain(ctx.get()));
        if (!*chain) {
          return Fail(kValidationInternal, "out of memory");
        }
      }
      return {};
    }
    const int error = X509_STORE_CTX_get_error(ctx.get());
    X509* at = X509_STORE_CTX_get_current_cert(ctx.get());
    std::string message = X509_verify_cert_error_string(error);
    if (at != nullptr) {
      message = Subject(at) + ": " + message;
    }
    if (rc < 0 && error == X509_V_OK) {
      return Fail(kValidationInternal,
                  "certificate verification failed internally");
    }
    return Fail(CodeForVerifyError(error), message);
  }

  const ValidationSettings& settings_;
  const std::string cacheBase_;
  FetchBudget budget_;
  UniquePtr<STACK_OF(X509)> trusted_;
  UniquePtr<X509_STORE> store_;
  UniquePtr<STACK_OF(X509)> untrusted_;
  UniquePtr<STACK_OF(X509_CRL)> crls_;
};

std::string FolderFromEnvironment(const char* variable, const char* underHome) {
  const std::optional<std::string> value = sys::EnvironmentText(variable);
  if (value && !value->empty()) {
    return WithSlash(*value);
  }
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : WithSlash(home) + underHome;
}

}  // namespace

ValidationSettings ValidationSettingsFromEnvironment() {
  ValidationSettings settings;
  settings.trustDir =
      FolderFromEnvironment("QOR_TRUST_DIR", ".config/qor/trust/");
  settings.cacheDir =
      FolderFromEnvironment("QOR_CRL_CACHE_DIR", ".cache/qor/crl/");
  settings.certFetch = HttpSettingsFromEnvironment(kMaxCertBytes);
  settings.crlFetch = HttpSettingsFromEnvironment(kMaxCrlBytes);
  settings.limits = FetchLimitsFromEnvironment();
  return settings;
}

ValidationOutcome ValidateCertChain(X509* cert,
                                    const ValidationSettings& settings) {
  if (cert == nullptr) {
    return Fail(kCertIdUnknown, "no certificate");
  }
  Validator validator(settings);
  return validator.Run(cert);
}

}  // namespace qor::pkix
