// Every entry given null, empty, garbage and huge texts: an error answer (or,
// for the loading entries, null with the failure kept for ordinal 67), never
// a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "engine_test_support.h"
#include "entries/entries.h"

namespace qor {
namespace {

using test::ErrorCode;
using test::ParseAnswer;
using test::Show;

using Args = std::vector<const char*>;

// One exported call under a uniform signature. The arity must cover the highest index the lambda
// reads, because Args is built with exactly that many pointers and operator[] does no bounds
// check.
struct Entry {
  const char* name;
  std::size_t arity;
  std::function<const char*(const Args&)> call;
  // Rows that leave this out get false. The rows for 9 and 207 set it, and their failures are then
  // read through ordinal 67.
  bool answersNullOnFailure = false;
};

// Built on first use and not changed afterwards, so a pointer to an element, as
// OneBadArgumentAmongGoodOnes keeps, stays valid for the whole run.
const std::vector<Entry>& Entries() {
  static const std::vector<Entry> kEntries = {
      {"2", 4, [](const Args& a) { return ordinal_2(a[0], a[1], a[2], a[3]); }},
      {"3", 11,
       [](const Args& a) {
         return ordinal_3(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8],
                          a[9], a[10]);
       }},
      {"4", 1, [](const Args& a) { return ordinal_4(a[0]); }},
      {"5", 1, [](const Args& a) { return ordinal_5(a[0]); }},
      {"8", 2, [](const Args& a) { return ordinal_8(a[0], a[1]); }},
      {"9", 3, [](const Args& a) { return ordinal_9(a[0], a[1], a[2]); }, true},
      {"11", 1, [](const Args& a) { return ordinal_11(a[0]); }},
      {"12", 3, [](const Args& a) { return ordinal_12(a[0], a[1], a[2]); }},
      {"38", 4,
       [](const Args& a) { return ordinal_38(a[0], a[1], a[2], a[3]); }},
      {"39", 5,
       [](const Args& a) { return ordinal_39(a[0], a[1], a[2], a[3], a[4]); }},
      {"40", 5,
       [](const Args& a) { return ordinal_40(a[0], a[1], a[2], a[3], a[4]); }},
      {"41", 6,
       [](const Args& a) {
         return ordinal_41(a[0], a[1], a[2], a[3], a[4], a[5]);
       }},
      {"42", 5,
       [](const Args& a) { return ordinal_42(a[0], a[1], a[2], a[3], a[4]); }},
      {"43", 3, [](const Args& a) { return ordinal_43(a[0], a[1], a[2]); }},
      {"77", 1, [](const Args& a) { return ordinal_77(a[0]); }},
      {"83", 1, [](const Args& a) { return ordinal_83(a[0]); }},
      {"204", 1, [](const Args& a) { return ordinal_204(a[0]); }},
      {"205", 4,
       [](const Args& a) { return ordinal_205(a[0], a[1], a[2], a[3]); }},
      {"206", 4,
       [](const Args& a) { return ordinal_206(a[0], a[1], a[2], a[3]); }},
      {"207", 5,
       [](const Args& a) { return ordinal_207(a[0], a[1], a[2], a[3], a[4]); },
       true},
  };
  return kEntries;
}

// Where an input is valid after all: the common information is stored as
// given, whatever its texts; the list without a folder names the default
// folders.
bool ValidInput(const std::string& entry, const std::string& kind) {
  return (entry == "2" && kind != "null") ||
         (entry == "8" && (kind == "empty" || kind == "null"));
}

// Sorts an answer into three outcomes: a JSON object for input that is valid after all, null
// followed by the kept failure, or an error answer directly. For ordinal 9 given nulls, the call
// must return null and the error is then taken from ordinal 67.
void ExpectErrorOutcome(const Entry& e, const Args& args,
                        const std::string& kind) {
  const char* a = e.call(args);
  if (ValidInput(e.name, kind)) {
    EXPECT_TRUE(ParseAnswer(a).isObject()) << Show(a);
    return;
  }
  if (e.answersNullOnFailure) {
    EXPECT_EQ(a, nullptr);
    a = ordinal_67();
  }
  // ErrorCode yields 0 for text that is not a JSON object with a string ERROR_CODE, so this check
  // also proves that the answer is well formed.
  EXPECT_NE(ErrorCode(a), 0u) << Show(a);
  EXPECT_FALSE(test::Member(a, "ERROR_MESSAGE").empty());
}

// Fills every argument of an entry with the same value: 20 entries times 5 kinds makes 100 calls.
// Mixed good and bad arguments are left to the next test.
TEST(Robustness, NullEmptyGarbageAndHugeArguments) {
  // The bytes 0xFF and 0xFE occur in no valid UTF-8 text, and the opened bracket is never closed,
  // so the text fails both as UTF-8 and as JSON.
  const std::string garbage = "\xFF\xFE{\"x\":[garbage \x01\x7F}";
  // 3,145,728 letters, a multiple of four and all within the Base64 alphabet, so the text can
  // decode, to 2,359,296 zero bytes, and put load on the code behind the decoding.
  const std::string huge(3 << 20, 'A');
  std::string hugeBinary;
  std::mt19937 rng(42);
  for (int i = 0; i < (1 << 20); ++i) {
    // The values run from 1 to 255. A zero byte would end the C string early and make the input
    // shorter than intended. The fixed seed gives the same bytes on every run.
    hugeBinary.push_back(static_cast<char>(1 + rng() % 255));
  }
  struct Kind {
    const char* name;
    const char* value;
  };
  // The pointers borrow from the strings above, which must stay alive and unchanged while the loop
  // runs.
  const Kind kKinds[] = {{"null", nullptr},
                         {"empty", ""},
                         {"garbage", garbage.c_str()},
                         {"huge", huge.c_str()},
                         {"huge binary", hugeBinary.c_str()}};
  for (const Entry& e : Entries()) {
    for (const Kind& k : kKinds) {
      SCOPED_TRACE(std::string("ordinal ") + e.name + ", " + k.name);
      ExpectErrorOutcome(e, Args(e.arity, k.value), k.name);
    }
  }
  // The last call in the loop was a failed 207 whose error has already been read once, so this
  // second read also shows that reading does not clear the failure.
  EXPECT_NE(ErrorCode(ordinal_67()), 0u);
}

TEST(Robustness, OneBadArgumentAmongGoodOnes) {
  const test::Material& m = test::SharedMaterial();
  const char* loaded = ordinal_207(m.signCert.c_str(), m.signKey.c_str(), "",
                                   "", m.password.c_str());
  ASSERT_NE(loaded, nullptr) << Show(ordinal_67());
  // Copied at once, because a later call may replace the answer that the pointer refers to.
  const std::string id = loaded;
  // A real signature over "abc", needed so that the rows for 39 and 40 succeed before an argument
  // is spoiled.
  const std::string sig =
      test::Member(ordinal_38("SignCert", "abc", "SHA256", id.c_str()),
                   "generateSignatureData");
  // SEED takes a 16-byte key and works on 16-byte blocks, so both the key and the IV have that
  // length.
  const std::string key = test::Base64(std::string(16, 'k'));
  const std::string iv = test::Base64(std::string(16, 'i'));
  test::TempDir dir;
  const std::string file = dir / "f";
  test::WriteFile(file, "content");
  // Calls that succeed with these arguments, and the arguments that are free
  // texts (any bytes can be signed; isViewVID other than "1" means no; an
  // empty certType names the signing pair for 12 and is not read by 40; an
  // empty outFileName is fine while the signature comes back inline).
  struct Good {
    std::string name;
    Args args;
    // Indexes that are skipped altogether, whereas emptyAllowed skips just null and empty and
    // still tries garbage. In the row for 12, argument 0 gets garbage alone, argument 1 gets all
    // three bad values and argument 2 gets none.
    std::vector<std::size_t> anyText;
    std::vector<std::size_t> emptyAllowed;
  };
  const Good kGood[] = {
      {"12", {"SignCert", id.c_str(), "1"}, {2}, {0}},
      {"38", {"SignCert", "abc", "SHA256", id.c_str()}, {1}, {}},
      {"39", {"SignCert", sig.c_str(), "abc", "SHA256", id.c_str()}, {}, {}},
      {"40",
       {"SignCert", sig.c_str(), "abc", "SHA256", m.signCert.c_str()},
       {0},
       {}},
      {"41",
       {"SignCert", file.c_str(), "", "SHA256", id.c_str(), "TRUE"},
       {2},
       {}},
      {"43", {"SignCert", "abc", id.c_str()}, {1}, {}},
      {"205", {"SEED-CBC", key.c_str(), iv.c_str(), key.c_str()}, {}, {}},
  };
  auto contains = [](const std::vector<std::size_t>& v, std::size_t i) {
    return std::find(v.begin(), v.end(), i) != v.end();
  };
  const std::string garbage = "\x80 not valid \xFF";
  for (const Good& g : kGood) {
    const Entry* e = nullptr;
    for (const Entry& candidate : Entries()) {
      if (g.name == candidate.name) {
        e = &candidate;
      }
    }
    ASSERT_NE(e, nullptr);
    {
      // The unspoiled call has to succeed first. Otherwise an error further down could come from
      // the setup and would say nothing about the changed argument.
      SCOPED_TRACE("ordinal " + g.name + " as given");
      const char* a = e->call(g.args);
      EXPECT_EQ(ErrorCode(a), 0u) << Show(a);
    }
    for (std::size_t i = 0; i < g.args.size(); ++i) {
      if (contains(g.anyText, i)) {
        continue;
      }
      // The cast gives the braced list one element type, since nullptr and a string literal
      // together would not deduce one.
      for (const char* bad :
           {static_cast<const char*>(nullptr), "", garbage.c_str()}) {
        if (contains(g.emptyAllowed, i) && (bad == nullptr || *bad == '\0')) {
          continue;
        }
        // A fresh copy each time, so that exactly one argument differs from the good call.
        Args args = g.args;
        args[i] = bad;
        SCOPED_TRACE("ordinal " + g.name + ", argument " + std::to_string(i) +
                     (bad == nullptr ? " null"
                      : *bad         ? " garbage"
                                     : " empty"));
        const char* a = e->call(args);
        EXPECT_NE(ErrorCode(a), 0u) << Show(a);
      }
    }
  }
  ordinal_4(id.c_str());
}

// Mutated copies of valid inputs: whatever the outcome, no crash and a
// well-formed answer.
TEST(Robustness, MutatedKeysAndSignedData) {
  const test::Material& m = test::SharedMaterial("--format pbes2-seed");
  const char* loaded = ordinal_207(m.signCert.c_str(), m.signKey.c_str(), "",
                                   "", m.password.c_str());
  ASSERT_NE(loaded, nullptr);
  const std::string id = loaded;
  const std::string signedData =
      test::Member(ordinal_43("SignCert", "mutate me", id.c_str()),
                   "generatePKCS7SignedData");
  ordinal_4(id.c_str());
  // The damage is done to the DER and encoded again afterwards, so the text stays valid Base64 and
  // the changed bytes reach the parsers behind it.
  const std::string keyDer = test::UnBase64(m.signKey);
  const std::string cmsDer = test::UnBase64(signedData);
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string key = keyDer;
    std::string cms = cmsDer;
    // One to four bytes are overwritten, depending on the round. A random byte can equal the old
    // one, so a key may come through unchanged and still load, which is why neither outcome is
    // demanded.
    for (int flips = 0; flips < 1 + round % 4; ++flips) {
      key[rng() % key.size()] = static_cast<char>(rng());
      cms[rng() % cms.size()] = static_cast<char>(rng());
    }
    // Every fifth round also cuts both inputs to a random length, from zero up to one byte less
    // than before.
    if (round % 5 == 0) {
      key.resize(rng() % key.size());
      cms.resize(rng() % cms.size());
    }
    const std::string keyText = test::Base64(key);
    const char* id2 = ordinal_207(m.signCert.c_str(), keyText.c_str(), "", "",
                                  m.password.c_str());
    if (id2 != nullptr) {
      ordinal_4(std::string(id2).c_str());
    } else {
      EXPECT_NE(ErrorCode(ordinal_67()), 0u);
    }
    // Mutated data may be accepted or refused. Either way the answer must parse as a JSON object.
    const char* v = ordinal_77(test::Base64(cms).c_str());
    EXPECT_TRUE(ParseAnswer(v).isObject()) << Show(v);
  }
}

}  // namespace
}  // namespace qor
