// An Engine that answers at once: every entry returns a text chosen in
// advance, without looking at its arguments or copying anything, so that a
// benchmark through it measures the library's own cost. The answers are
// success answers by default; a benchmark replaces one with
// instant_engine_set_answer before it starts timing.
#include <array>
#include <string>

// Entries exist for dlsym only; no header declares them.
#pragma GCC diagnostic ignored "-Wmissing-declarations"

#define INSTANT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Highest ordinal with an entry here. It sizes both arrays of Answers and bounds
// instant_engine_set_answer, so an entry with a higher ordinal needs this raised first: Answer
// indexes the arrays without a check of its own.
constexpr int kMaxOrdinal = 207;

// Hands out string literals, which live as long as this file stays loaded, so the caller has
// nothing to free and repeated calls give the same pointer. Adjacent literals in a case join into
// one text without any separator, so a comma between JSON members has to stand inside the quotes.
const char* DefaultAnswer(int ordinal) {
  switch (ordinal) {
    case 2:
      return "{\"setCommonInfo\":\"true\"}";
    case 3:
      return "{\"LOCALE\":\"KR\"}";
    case 4:
      return "{\"initCert\":\"true\"}";
    case 5:
      return "{\"isLoadedCert\":\"true\"}";
    case 8:
      return "{\"certificates\":[]}";
    // A bare identifier and not a JSON object, as for 207; an answer set in its place goes out
    // just as raw, since nothing here wraps or checks a text.
    case 9:
      return "instant-cert";
    case 11:
      return "{\"releaseCert\":\"true\"}";
    case 12:
      return "{\"policy\":\"1.2.410.200004.5.2.1.2\",\"certPEM\":\"Q0VSVA==\","
             "\"encryptCertPEM\":\"\",\"userDN\":\"cn=Bench,c=KR\","
             "\"vidRandom\":\"UkFORA==\",\"serial\":\"4660\","
             "\"validateFrom\":\"2026-01-01 00:00:00\","
             "\"validateTo\":\"2027-01-01 00:00:00\","
             "\"signatureAlgorithmID\":\"1.2.840.113549.1.1.11\","
             "\"issuer\":\"Bench CA\",\"issueDN\":\"cn=Bench CA,c=KR\","
             "\"userPublicKeyAlgorithmID\":\"1.2.840.113549.1.1.1\","
             "\"detailValidateTo\":\"2027-01-01 00:00:00 UTC\","
             "\"singature\":\"U0lH\",\"username\":\"Bench\","
             "\"usage\":\"digitalSignature\",\"policyToName\":\"personal\","
             "\"distributionPoints\":\"http://127.0.0.1/crl\","
             "\"authorityKeyID\":\"0a0b\",\"userKeyID\":\"0c0d\","
             "\"publicKey\":\"UFVC\",\"keySize\":\"2048\"}";
    case 38:
      // The length of a Base64 RSA-2048 signature.
      return "{\"generateSignatureData\":\""
             "U0lHTkFUVVJFU0lHTkFUVVJFU0lHTkFUVVJFU0lHTkFUVVJFU0lHTkFUVVJF"
             "U0lHTkFUVVJFU0lHTkFUVVJFU0lHTkFUVVJFU0lHTkFUVVJFU0lHTkFUVVJF"
             "U0lHTkFUVVJFU0lHTkFUVVJFU0lHTkFUVVJFU0lHTkFUVVJFU0lHTkFUVVJF"
             "U0lHTkFUVVJFU0lHTkFUVVJFU0lHTkFUVVJFU0lHTkFUVVJFU0lHTkFUVVJF"
             "U0lHTkFUVVJFU0lHTkFUVVJFU0lHTkFUVVJFU0lHTkFUVVJFU0lHTkFUVVJF"
             "U0lHTkFUVVJFU0lHTkFUVVJFU0lHTkFUVVJFU0lHTkFUVVJFU0lHTkFUVVJF"
             "U0lHTkFUVVI=\"}";
    case 39:
      return "{\"verifySignatureData\":\"true\"}";
    case 40:
      return "{\"verifySignatureDataEx\":\"true\"}";
    case 41:
      return "{\"generateSignatureFile\":\"RklMRVNJRw==\"}";
    case 42:
      return "{\"verifySignatureFile\":\"true\"}";
    case 43:
      return "{\"generatePKCS7SignedData\":\"UEtDUzc=\"}";
    // The entry for this one takes no arguments and no state of earlier calls is kept, so it
    // reports the same code and message whatever was called before.
    case 67:
      return "{\"ERROR_CODE\":\"1\",\"ERROR_MESSAGE\":\"instant\"}";
    case 77:
      return "{\"verifyPKCS7SignedData\":\"true\"}";
    case 82:
      return "{\"validateCert\":\"true\"}";
    case 203:
      return "{\"TimeStampResp\":\"VFNS\"}";
    case 204:
      return "{\"allowExpiredCert\":\"Y\"}";
    // One AES block of ciphertext with its padding block.
    case 205:
      return "{\"symmetricEncryptWithKeyIV\":"
             "\"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\"}";
    // The 24 Base64 characters with two padding signs hold 16 bytes: one block, against the 32
    // bytes that the answer of 205 holds.
    case 206:
      return "{\"symmetricDecryptWithKeyIV\":\"AAECAwQFBgcICQoLDA0ODw==\"}";
    case 207:
      return "instant-cert";
    // An ordinal with no default answers null until a text is set for it.
    default:
      return nullptr;
  }
}

// Replacement texts, indexed directly by ordinal: the extra slot makes 207 a valid index, giving
// 208 slots. The flag is kept apart from the text so that an empty string can be an answer too:
// with the flag set and the text empty, the entry returns "" and not its default.
struct Answers {
  std::array<std::string, kMaxOrdinal + 1> text;
  std::array<bool, kMaxOrdinal + 1> set{};
};

// Built on the first call, so it is ready no matter how early an entry or the setter is used. The
// setter and the entries share this one object.
Answers& answers() {
  static Answers a;
  return a;
}

// The ordinal must lie in 0 to kMaxOrdinal; the entries pass constants. A replacement is returned
// as a pointer into the stored string, so it holds until that ordinal is set again.
const char* Answer(int ordinal) {
  const Answers& a = answers();
  return a.set[ordinal] ? a.text[ordinal].c_str() : DefaultAnswer(ordinal);
}

}  // namespace

using S = const char*;

// The entries differ just in ordinal and parameter count. Parameters stay unnamed because they are
// not read, and C linkage makes the symbol plain ordinal_2, whatever the parameter list.
INSTANT_EXPORT S ordinal_2(S, S, S, S) { return Answer(2); }
INSTANT_EXPORT S ordinal_3(S, S, S, S, S, S, S, S, S, S, S) {
  return Answer(3);
}
INSTANT_EXPORT S ordinal_4(S) { return Answer(4); }
INSTANT_EXPORT S ordinal_5(S) { return Answer(5); }
INSTANT_EXPORT S ordinal_8(S, S) { return Answer(8); }
INSTANT_EXPORT S ordinal_9(S, S, S) { return Answer(9); }
INSTANT_EXPORT S ordinal_11(S) { return Answer(11); }
INSTANT_EXPORT S ordinal_12(S, S, S) { return Answer(12); }
INSTANT_EXPORT S ordinal_38(S, S, S, S) { return Answer(38); }
INSTANT_EXPORT S ordinal_39(S, S, S, S, S) { return Answer(39); }
INSTANT_EXPORT S ordinal_40(S, S, S, S, S) { return Answer(40); }
INSTANT_EXPORT S ordinal_41(S, S, S, S, S, S) { return Answer(41); }
INSTANT_EXPORT S ordinal_42(S, S, S, S, S) { return Answer(42); }
INSTANT_EXPORT S ordinal_43(S, S, S) { return Answer(43); }
INSTANT_EXPORT S ordinal_67() { return Answer(67); }
INSTANT_EXPORT S ordinal_77(S) { return Answer(77); }
INSTANT_EXPORT S ordinal_82(S) { return Answer(82); }
INSTANT_EXPORT S ordinal_203(S, S, S, S, S, S, S) { return Answer(203); }
INSTANT_EXPORT S ordinal_204(S) { return Answer(204); }
INSTANT_EXPORT S ordinal_205(S, S, S, S) { return Answer(205); }
INSTANT_EXPORT S ordinal_206(S, S, S, S) { return Answer(206); }
INSTANT_EXPORT S ordinal_207(S, S, S, S, S) { return Answer(207); }

// The entry of that ordinal answers text from now on; null goes back to the
// default answer. Called before timing starts, never during it.
INSTANT_EXPORT void instant_engine_set_answer(int ordinal, const char* text) {
  // An ordinal out of range is dropped silently; 208, for example, would already write one past
  // the end of both arrays.
  if (ordinal < 0 || ordinal > kMaxOrdinal) {
    return;
  }
  // There is no lock here: a call to the same entry on another thread could read the string while
  // it is being replaced.
  Answers& a = answers();
  a.set[ordinal] = text != nullptr;
  // The text is copied, so the caller may release its own afterwards. A std::string cannot be
  // assigned from a null pointer, hence the empty text when the default comes back.
  a.text[ordinal] = text != nullptr ? text : "";
}
