// Every entry may be called from any thread: several threads load, sign,
// verify and release at once, and a release races signatures with the same
// identifier. Run under ThreadSanitizer (the TSan build) these also check
// that the shared state is properly locked.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "engine_test_support.h"
#include "entries/entries.h"

namespace qor::test {
namespace {

constexpr int kThreads = 6;
constexpr int kRounds = 8;

TEST(Threads, LoadSignVerifyAndReleaseAtOnce) {
  const Material& m = SharedMaterial();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const char* loaded = ordinal_207(m.signCert.c_str(), m.signKey.c_str(),
                                         "", "", m.password.c_str());
        if (loaded == nullptr) {
          ++failures;
          continue;
        }
        // The answer is this thread's until its next call.
        const std::string id = loaded;
        const std::string text =
            "thread " + std::to_string(t) + " round " + std::to_string(round);
        const std::string signature = Member(
            ordinal_38("SignCert", text.c_str(), "SHA256", id.c_str()),
            "generateSignatureData");
        const std::string verdict =
            Member(ordinal_39("SignCert", signature.c_str(), text.c_str(),
                              "SHA256", id.c_str()),
                   "verifySignatureData");
        // Another thread's text must not verify with this signature.
        const std::string other = text + "!";
        const uint32_t refused = ErrorCode(ordinal_39(
            "SignCert", signature.c_str(), other.c_str(), "SHA256", id.c_str()));
        const std::string released =
            Member(ordinal_4(id.c_str()), "initCert");
        if (signature.empty() || verdict != "true" ||
            refused != err::kSignatureInvalid || released != "true") {
          ++failures;
        }
        // Released means gone, for every thread.
        if (ErrorCode(ordinal_5(id.c_str())) != err::kCertIdUnknown) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(failures.load(), 0);
}

// A release racing signatures with the same identifier: each signature
// either is made with the key (and verifies) or is refused because the
// identifier is gone; never a crash or a signature made with freed key
// material.
TEST(Threads, AReleaseRacingSignaturesIsSafe) {
  const Material& m = SharedMaterial();
  for (int round = 0; round < kRounds; ++round) {
    const char* loaded = ordinal_207(m.signCert.c_str(), m.signKey.c_str(), "",
                                     "", m.password.c_str());
    ASSERT_NE(loaded, nullptr);
    const std::string id = loaded;
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::atomic<int> signedCount{0};
    std::vector<std::thread> signers;
    for (int t = 0; t < kThreads - 1; ++t) {
      signers.emplace_back([&] {
        while (!go.load()) {
        }
        for (int i = 0; i < 4; ++i) {
          const char* answer =
              ordinal_38("SignCert", "racing text", "SHA256", id.c_str());
          const std::string signature =
              Member(answer, "generateSignatureData");
          if (signature.empty()) {
            if (ErrorCode(answer) != err::kCertIdUnknown) {
              ++wrong;
            }
            continue;
          }
          ++signedCount;
          // Checked with the certificate itself: the identifier may be gone.
          const std::string verdict = Member(
              ordinal_40("SignCert", signature.c_str(), "racing text",
                         "SHA256", m.signCert.c_str()),
              "verifySignatureDataEx");
          if (verdict != "true") {
            ++wrong;
          }
        }
      });
    }
    std::thread releaser([&] {
      while (!go.load()) {
      }
      if (Member(ordinal_4(id.c_str()), "initCert") != "true") {
        ++wrong;
      }
    });
    go = true;
    for (std::thread& signer : signers) {
      signer.join();
    }
    releaser.join();
    EXPECT_EQ(wrong.load(), 0) << "round " << round;
    EXPECT_EQ(ErrorCode(ordinal_5(id.c_str())), err::kCertIdUnknown);
  }
}

}  // namespace
}  // namespace qor::test
