#include "base/wipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace wendrel::base {
namespace {

// What an allocator was given back: each block's bytes as they were when it
// was released.
std::vector<std::string>& Released() {
  static std::vector<std::string> released;
  return released;
}

template <class T>
struct RecordingAllocator {
  using value_type = T;
  RecordingAllocator() = default;
  template <class U>
  RecordingAllocator(const RecordingAllocator<U>&) noexcept {}  // NOLINT
  T* allocate(std::size_t n) {
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    Released().emplace_back(reinterpret_cast<const char*>(p), n * sizeof(T));
    ::operator delete(p);
  }
  template <class U>
  bool operator==(const RecordingAllocator<U>&) const noexcept {
    return true;
  }
};

bool AllZero(const std::string& bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return c == '\0'; });
}

// Longer than any string keeps inside its object, so that it lives in a
// block of the allocator.
const std::string kLongSecret(100, 'k');

class Wipe : public ::testing::Test {
 protected:
  void SetUp() override { Released().clear(); }

  // Every released block is zeros, and there was one.
  static void ExpectReleasedWiped() {
    ASSERT_FALSE(Released().empty());
    for (const std::string& block : Released()) {
      EXPECT_TRUE(AllZero(block)) << "a released block still holds: " << block;
    }
  }
};

using RecordedText = BasicSecretText<RecordingAllocator<char>>;

TEST_F(Wipe, WipeBytesZeroesExactlyTheRange) {
  char bytes[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  WipeBytes(bytes + 2, 4);
  EXPECT_EQ(std::string(bytes, sizeof bytes), std::string("ab\0\0\0\0gh", 8));
  WipeBytes(nullptr, 0);  // nothing to wipe is no fault
}

TEST_F(Wipe, TextIsZeroesAfterWipeInItsOwnStorage) {
  for (const std::string& secret : {std::string("short"), kLongSecret}) {
    SCOPED_TRACE(secret.size());
    SecretText text(secret);
    const char* storage = text.c_str();
    const std::size_t room = text.capacity();
    ASSERT_EQ(text.view(), secret);
    text.Wipe();
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(AllZero(std::string(storage, room)));
  }
}

TEST_F(Wipe, TextIsWipedBeforeItsStorageIsReleased) {
  {
    RecordedText text(kLongSecret);
    EXPECT_EQ(text.view(), kLongSecret);
  }
  ExpectReleasedWiped();
}

TEST_F(Wipe, GrowingLeavesNoCopyBehind) {
  {
    RecordedText text;
    for (char c : kLongSecret) {
      text.Append(c);
    }
    // Assigning a longer text grows it once more.
    text.Assign(kLongSecret + kLongSecret);
    EXPECT_EQ(text.view(), kLongSecret + kLongSecret);
    EXPECT_GE(Released().size(), 2u);
  }
  ExpectReleasedWiped();
}

TEST_F(Wipe, MovingHandsOverAndWipesTheSource) {
  for (const std::string& secret : {std::string("short"), kLongSecret}) {
    SCOPED_TRACE(secret.size());
    SecretText from(secret);
    const char* storage = from.c_str();
    SecretText to(std::move(from));
    EXPECT_EQ(to.view(), secret);
    EXPECT_TRUE(from.empty());    // NOLINT: the moved-from state is defined
    if (to.c_str() != storage) {  // copied: the source's storage is zeros
      EXPECT_TRUE(AllZero(std::string(storage, from.capacity())));
    }
    SecretText assigned("old text, longer than a short one");
    assigned = std::move(to);
    EXPECT_EQ(assigned.view(), secret);
    EXPECT_TRUE(to.empty());  // NOLINT
  }
}

TEST_F(Wipe, PopBackZeroesTheByte) {
  SecretText text("abc");
  const char* storage = text.c_str();
  text.PopBack();
  EXPECT_EQ(text.view(), "ab");
  EXPECT_EQ(storage[2], '\0');
  text.PopBack();
  text.PopBack();
  text.PopBack();  // empty: nothing happens
  EXPECT_TRUE(text.empty());
}

TEST_F(Wipe, TheAllocatorWipesEveryBlockAContainerGivesBack) {
  {
    std::vector<
        unsigned char,
        WipingAllocator<unsigned char, RecordingAllocator<unsigned char>>>
        bytes;
    for (int i = 0; i < 1000; ++i) {
      bytes.push_back(static_cast<unsigned char>(0x5a));
    }
    EXPECT_FALSE(Released().empty());  // it grew
  }
  ExpectReleasedWiped();
}

TEST_F(Wipe, WithoutTheAllocatorTheBlocksKeepTheirBytes) {
  // The recording allocator alone keeps them: what the tests above see as
  // zeros is the wiping's doing.
  {
    std::vector<unsigned char, RecordingAllocator<unsigned char>> bytes(
        100, static_cast<unsigned char>(0x5a));
  }
  ASSERT_EQ(Released().size(), 1u);
  EXPECT_FALSE(AllZero(Released().front()));
}

}  // namespace
}  // namespace wendrel::base
