// A recording stand-in for the Engine: every entry logs the bytes of its
// arguments and answers with a programmable text (default: a success
// answer), or null. Tests reach its controls with dlsym on the same file the
// library loads. Built in variants that lack an entry (STUB_OMIT_<n>).
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Entries exist for dlsym only; no header declares them.
#pragma GCC diagnostic ignored "-Wmissing-declarations"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Args = std::vector<std::optional<std::string>>;

// Set when the state below is destroyed (unload or process exit). Plain
// data, so it is still readable then. A closed Engine called after its
// statics are gone crashes at random; this stand-in does so every time.
bool gFinalised = false;

struct State {
  State() = default;
  ~State() { gFinalised = true; }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  std::map<int, std::vector<Args>> calls;
  std::map<int, std::optional<std::string>> answers;  // overrides
  std::map<int, std::string> lastAnswer;              // keeps pointers valid
};

State& state() {
  // Destroyed when the stub is unloaded, so nothing outlives a test.
  static State s;
  return s;
}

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
    case 9:
      return "stub-cert-9";
    case 11:
      return "{\"releaseCert\":\"true\"}";
    case 12:
      return "{\"policy\":\"1.2.410.200004.5.2.1.2\",\"certPEM\":\"Q0VSVA==\","
             "\"encryptCertPEM\":\"S01DRVJU\",\"userDN\":\"cn=Hong,c=KR\","
             "\"vidRandom\":\"UkFORA==\",\"serial\":\"4660\","
             "\"validateFrom\":\"2026-01-01 00:00:00\","
             "\"validateTo\":\"2027-01-01 00:00:00\","
             "\"signatureAlgorithmID\":\"1.2.840.113549.1.1.11\","
             "\"issuer\":\"Test CA\",\"issueDN\":\"cn=Test CA,c=KR\","
             "\"userPublicKeyAlgorithmID\":\"1.2.840.113549.1.1.1\","
             "\"detailValidateTo\":\"2027-01-01 00:00:00 UTC\","
             "\"singature\":\"U0lH\",\"username\":\"Hong\","
             "\"usage\":\"digitalSignature\",\"policyToName\":\"personal\","
             "\"distributionPoints\":\"http://127.0.0.1/crl\","
             "\"authorityKeyID\":\"0a0b\",\"userKeyID\":\"0c0d\","
             "\"publicKey\":\"UFVC\",\"keySize\":\"2048\"}";
    case 38:
      return "{\"generateSignatureData\":\"U0lHTkFUVVJF\"}";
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
    case 67:
      return "{\"ERROR_CODE\":\"12345\",\"ERROR_MESSAGE\":\"stub failure\"}";
    case 77:
      return "{\"verifyPKCS7SignedData\":\"true\"}";
    case 82:
      return "{\"validateCert\":\"true\"}";
    case 203:
      return "{\"TimeStampResp\":\"VFNS\"}";
    case 204:
      return "{\"allowExpiredCert\":\"Y\"}";
    case 207:
      return "stub-cert-id";
    default:
      return nullptr;
  }
}

// Records one call and gives its answer.
const char* Call(int ordinal, std::initializer_list<const char*> args) {
  if (gFinalised) {
    std::fprintf(stderr,
                 "recording Engine: ordinal %d called after finalisation\n",
                 ordinal);
    std::abort();
  }
  Args recorded;
  for (const char* arg : args) {
    recorded.push_back(arg != nullptr ? std::optional<std::string>(arg)
                                      : std::nullopt);
  }
  State& s = state();
  s.calls[ordinal].push_back(recorded);
  std::optional<std::string> answer;
  if (auto it = s.answers.find(ordinal); it != s.answers.end()) {
    answer = it->second;
  } else if ((ordinal == 205 || ordinal == 206) && recorded.size() == 4) {
    // An identity cipher: the data comes back as it went in.
    answer = std::string("{\"") +
             (ordinal == 205 ? "symmetricEncryptWithKeyIV"
                             : "symmetricDecryptWithKeyIV") +
             "\":\"" + recorded[3].value_or("") + "\"}";
  } else if (const char* fixed = DefaultAnswer(ordinal)) {
    answer = fixed;
  }
  if (!answer.has_value()) {
    return nullptr;
  }
  s.lastAnswer[ordinal] = *answer;
  return s.lastAnswer[ordinal].c_str();
}

}  // namespace

using S = const char*;

#ifndef STUB_OMIT_2
STUB_EXPORT S ordinal_2(S a, S b, S c, S d) { return Call(2, {a, b, c, d}); }
#endif
#ifndef STUB_OMIT_3
STUB_EXPORT S ordinal_3(S a, S b, S c, S d, S e, S f, S g, S h, S i, S j, S k) {
  return Call(3, {a, b, c, d, e, f, g, h, i, j, k});
}
#endif
STUB_EXPORT S ordinal_4(S a) { return Call(4, {a}); }
STUB_EXPORT S ordinal_5(S a) { return Call(5, {a}); }
STUB_EXPORT S ordinal_8(S a, S b) { return Call(8, {a, b}); }
STUB_EXPORT S ordinal_9(S a, S b, S c) { return Call(9, {a, b, c}); }
STUB_EXPORT S ordinal_11(S a) { return Call(11, {a}); }
STUB_EXPORT S ordinal_12(S a, S b, S c) { return Call(12, {a, b, c}); }
STUB_EXPORT S ordinal_38(S a, S b, S c, S d) { return Call(38, {a, b, c, d}); }
STUB_EXPORT S ordinal_39(S a, S b, S c, S d, S e) {
  return Call(39, {a, b, c, d, e});
}
STUB_EXPORT S ordinal_40(S a, S b, S c, S d, S e) {
  return Call(40, {a, b, c, d, e});
}
STUB_EXPORT S ordinal_41(S a, S b, S c, S d, S e, S f) {
  return Call(41, {a, b, c, d, e, f});
}
STUB_EXPORT S ordinal_42(S a, S b, S c, S d, S e) {
  return Call(42, {a, b, c, d, e});
}
STUB_EXPORT S ordinal_43(S a, S b, S c) { return Call(43, {a, b, c}); }
#ifndef STUB_OMIT_67
STUB_EXPORT S ordinal_67() { return Call(67, {}); }
#endif
STUB_EXPORT S ordinal_77(S a) { return Call(77, {a}); }
STUB_EXPORT S ordinal_82(S a) { return Call(82, {a}); }
STUB_EXPORT S ordinal_203(S a, S b, S c, S d, S e, S f, S g) {
  return Call(203, {a, b, c, d, e, f, g});
}
STUB_EXPORT S ordinal_204(S a) { return Call(204, {a}); }
STUB_EXPORT S ordinal_205(S a, S b, S c, S d) {
  return Call(205, {a, b, c, d});
}
STUB_EXPORT S ordinal_206(S a, S b, S c, S d) {
  return Call(206, {a, b, c, d});
}
STUB_EXPORT S ordinal_207(S a, S b, S c, S d, S e) {
  return Call(207, {a, b, c, d, e});
}

// ---- Controls for the tests ----

STUB_EXPORT void stub_engine_reset() {
  state().calls.clear();
  state().answers.clear();
}

STUB_EXPORT void stub_engine_clear_calls() { state().calls.clear(); }

// A null answer makes the entry return null.
STUB_EXPORT void stub_engine_set_answer(int ordinal, const char* answer) {
  state().answers[ordinal] =
      answer != nullptr ? std::optional<std::string>(answer) : std::nullopt;
}

STUB_EXPORT void stub_engine_set_answer_bytes(int ordinal, const char* answer,
                                              size_t length) {
  state().answers[ordinal] = std::string(answer, length);
}

STUB_EXPORT void stub_engine_clear_answer(int ordinal) {
  state().answers.erase(ordinal);
}

STUB_EXPORT int stub_engine_call_count(int ordinal) {
  auto it = state().calls.find(ordinal);
  return it == state().calls.end() ? 0 : static_cast<int>(it->second.size());
}

STUB_EXPORT int stub_engine_total_calls() {
  int total = 0;
  for (const auto& [ordinal, calls] : state().calls) {
    total += static_cast<int>(calls.size());
  }
  return total;
}

STUB_EXPORT int stub_engine_arg_count(int ordinal, int call) {
  const auto& calls = state().calls[ordinal];
  return call < static_cast<int>(calls.size())
             ? static_cast<int>(calls[call].size())
             : -1;
}

// The bytes of one argument of one call, or null when it was null.
STUB_EXPORT const char* stub_engine_arg(int ordinal, int call, int arg,
                                        size_t* length) {
  const auto& calls = state().calls[ordinal];
  const auto& value = calls.at(call).at(arg);
  if (!value.has_value()) {
    return nullptr;
  }
  *length = value->size();
  return value->data();
}
