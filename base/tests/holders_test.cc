// The holders give their resource back exactly once: when they go, when
// they are moved over, or never once released.
#include <fcntl.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <string>
#include <utility>

#include "base/ascii.h"
#include "base/unique_fd.h"

namespace wendrel::base {
namespace {

int OpenSomething() {
#ifdef _WIN32
  return ::_open("NUL", _O_RDONLY);
#else
  return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
#endif
}

bool IsOpen(int fd) {
#ifdef _WIN32
  return ::_get_osfhandle(fd) != -1;
#else
  return ::fcntl(fd, F_GETFD) != -1;
#endif
}

void CloseRaw(int fd) {
#ifdef _WIN32
  ::_close(fd);
#else
  ::close(fd);
#endif
}

TEST(UniqueFd, ClosesWhenItGoes) {
  int raw = -1;
  {
    UniqueFd fd(OpenSomething());
    raw = fd.get();
    ASSERT_GE(raw, 0);
    EXPECT_TRUE(fd);
    EXPECT_TRUE(IsOpen(raw));
  }
  EXPECT_FALSE(IsOpen(raw));
}

TEST(UniqueFd, MovingHandsTheDescriptorOverAndClosesTheOldOne) {
  UniqueFd first(OpenSomething());
  UniqueFd second(OpenSomething());
  const int a = first.get();
  const int b = second.get();
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  second = std::move(first);
  EXPECT_FALSE(IsOpen(b));
  EXPECT_EQ(second.get(), a);
  EXPECT_FALSE(first);  // NOLINT: the moved-from holder is empty by design
  UniqueFd third(std::move(second));
  EXPECT_EQ(third.get(), a);
  EXPECT_TRUE(IsOpen(a));
}

TEST(UniqueFd, ReleaseAndCloseGiveItUpOnce) {
  UniqueFd fd(OpenSomething());
  const int raw = fd.release();
  EXPECT_FALSE(fd);
  EXPECT_EQ(fd.Close(), 0);  // nothing held, nothing closed
  EXPECT_TRUE(IsOpen(raw));
  CloseRaw(raw);

  UniqueFd closing(OpenSomething());
  const int other = closing.get();
  EXPECT_EQ(closing.Close(), 0);
  EXPECT_FALSE(IsOpen(other));
  EXPECT_FALSE(closing);
}

TEST(Ascii, OnlyBytesBelow0x80AtEveryPlace) {
  EXPECT_TRUE(IsAscii(""));
  const std::string plain(37, 'a');
  EXPECT_TRUE(IsAscii(plain));
  // A high byte at every place of texts shorter and longer than a word.
  for (std::size_t length : {1u, 7u, 8u, 9u, 17u, 37u}) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string text(length, '\x7f');
      text[at] = '\x80';
      EXPECT_FALSE(IsAscii(text)) << length << " " << at;
    }
  }
}

TEST(Ascii, LetterCaseOfAToZOnly) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
  };
  const Case kCases[] = {
      {"SignCert", "signcert", true},
      {"KMCERT", "KmCert", true},
      {"", "", true},
      {"Sign", "SignCert", false},
      {"@[`{", "`{@[", false},  // the neighbours of A-Z and a-z
      {"\xc8\xab", "\xe8\xab", false},  // high bytes are never folded
      {"\xc8\xab", "\xc8\xab", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
    EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal);
  }
  EXPECT_EQ(AsciiLower("LDAPS://Host/\xC8"), "ldaps://host/\xC8");
  EXPECT_TRUE(StartsWithIgnoringCase("LDAP://x", "ldap://"));
  EXPECT_FALSE(StartsWithIgnoringCase("LDA", "ldap://"));
  EXPECT_TRUE(EndsWithIgnoringCase("C:\\PYX.EXE", ".exe"));
  EXPECT_FALSE(EndsWithIgnoringCase("exe", ".exe"));
}

}  // namespace
}  // namespace wendrel::base
