// The legacy provider joins the Engine's context on first need: signing with
// an AES-protected key never loads it, the first SEED operation does (also
// when it comes after other algorithms were fetched and cached), and threads
// asking for it at once all get the cipher. Each test runs in a process of
// its own, so each starts with the provider unloaded.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/core.h"
#include "core/crypto_util.h"
#include "engine_test_support.h"
#include "entries/entries.h"

namespace qor {
namespace {

using test::Base64;
using test::Member;
using test::Show;
using test::UnBase64;

// SEED of the block 00 01 .. 0f under the zero key (the cipher's published
// test vector).
std::string SeedEcbFirstBlock() {
  std::string block;
  for (int i = 0; i < 16; ++i) {
    block.push_back(static_cast<char>(i));
  }
  const std::string zero(16, '\0');
  const char* answer = ordinal_205("SEED-ECB", Base64(zero).c_str(),
                                   Base64(zero).c_str(), Base64(block).c_str());
  const std::string out = UnBase64(Member(answer, "symmetricEncryptWithKeyIV"));
  EXPECT_EQ(out.size(), 32u) << Show(answer);
  return out.substr(0, 16);
}

const std::string kSeedVector =
    "\x5e\xba\xc6\xe0\x05\x4e\x16\x68\x19\xaf\xf1\xcc\x6d\x34\x6c\xdb";

TEST(LegacyProvider, SigningWithAnAesKeyLeavesItUnloadedUntilSeedIsAsked) {
  const test::Material& m = test::SharedMaterial("--format pbes2-aes");
  const char* loaded = ordinal_207(m.signCert.c_str(), m.signKey.c_str(), "",
                                   "", m.password.c_str());
  ASSERT_NE(loaded, nullptr);
  const std::string id = loaded;
  const std::string signature =
      Member(ordinal_38("SignCert", "start-up text", "SHA256", id.c_str()),
             "generateSignatureData");
  ASSERT_FALSE(signature.empty());
  EXPECT_EQ(Member(ordinal_39("SignCert", signature.c_str(), "start-up text",
                              "SHA256", id.c_str()),
                   "verifySignatureData"),
            "true");
  EXPECT_FALSE(LegacyProviderLoaded());

  // AES and the SHA digests are cached by now; SEED must still be found.
  EXPECT_EQ(SeedEcbFirstBlock(), kSeedVector);
  EXPECT_TRUE(LegacyProviderLoaded());
}

TEST(LegacyProvider, ThreadsFirstAskingForSeedAtOnceAllGetIt) {
  constexpr int kThreads = 8;
  std::atomic<int> waiting{kThreads};
  std::atomic<int> missing{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      --waiting;
      while (waiting.load() > 0) {
        std::this_thread::yield();
      }
      if (!FetchCipher("SEED-CBC")) {
        ++missing;
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(SeedEcbFirstBlock(), kSeedVector);
}

}  // namespace
}  // namespace qor
