/*
 * Checks the text codecs, the command-line parser and the URL and path helpers of pyx, mostly with
 * tables of inputs and expected results. Each table loop sets a SCOPED_TRACE, so a failed check
 * names the row it came from. Refusal takes two forms: the Base64 and hex decoders return an empty
 * optional, while Args, TsaPort and PlaceFromFile throw Failure. The Args tests share the option
 * table kDefs; otherwise each test builds its own data and can run alone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/failure.h"
#include "config/config_place.h"
#include "config/tsa_url.h"
#include "system/system_files.h"
#include "text/euckr.h"
#include "text/printable_text.h"
#include "text/text_codec.h"

namespace pyx {
namespace {

TEST(Base64, EncodesAndDecodes) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // The rows step through the padding cases: one byte left over gives two '=', two bytes give one,
  // three give none. The last row passes its length, 3, because its first byte is NUL and a plain
  // literal would end there.
  const Case kTests[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {std::string("\0\xff\x10", 3), "AP8Q"},
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.text);
    // Each direction is compared with the literal, not with the other's output, so an error shared
    // by encoder and decoder still shows.
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Base64Decode(c.text), c.bytes);
  }
}

TEST(Base64, DecodeTakesLineBreaksAndRefusesJunk) {
  EXPECT_EQ(Base64Decode("Zm9v\r\nYg==\n"), "foob");
  // In order: padding left off, a character outside the alphabet, data after a '=', three '=' (one
  // character carries 6 bits, less than a byte), and a second text after finished padding.
  const char* kBad[] = {"Zm9", "Zm9v!", "Zg=a", "Z===", "Zm9vYg==Zg=="};
  for (const char* bad : kBad) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Base64Decode(bad), std::nullopt);
  }
}

TEST(Hex, DecodesLikeUsersWriteIt) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  };
  // Blanks may stand between byte pairs but not inside one, so "0a 0b" decodes and "0 a" does not.
  // Empty text is a valid result of zero bytes, which is why its row expects an empty string and
  // not nullopt.
  const Case kTests[] = {
      {"", std::string()},
      {"00ff10", std::string("\0\xff\x10", 3)},
      {"0x0A0b", std::string("\x0a\x0b")},
      {"0a 0b\n", std::string("\x0a\x0b")},
      {"abc", std::nullopt},
      {"0g", std::nullopt},
      {"0 a", std::nullopt},
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HexDecode(c.text), c.bytes);
  }
  // The encoder writes lower case with no prefix, and a zero byte keeps both its digits.
  EXPECT_EQ(HexEncode(std::string("\0\xff\x10", 3)), "00ff10");
}

// The marker EF BF BD (U+FFFD) stands for one bad byte, not for one bad sequence, so a broken run
// of three bytes yields three markers.
TEST(ValidUtf8, ReplacesBrokenSequences) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The Hangul and surrogate rows both start with ED; the second byte decides. After ED, UTF-8
  // allows 80 to 9F, so 99 passes and A0 makes all three bytes bad.
  const Case kTests[] = {
      {"abc", "abc"},
      {"\xED\x99\x8D", "\xED\x99\x8D"},            // Hangul syllable
      {"\xB1\xE6", "\xEF\xBF\xBD\xEF\xBF\xBD"},    // EUC-KR bytes
      {"a\xC0\xAF", "a\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong slash
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ValidUtf8(c.in), c.out);
  }
}

// The Engine's escaping of names: control bytes as \XX in upper-case hex;
// text the Engine escaped already (its "\\") and UTF-8 pass unchanged.
TEST(PrintableText, EscapesControlBytesOnly) {
  struct Case {
    std::string in;
    std::string out;
  };
  // In the second row a raw line feed would let a name start a line that looks like another list
  // entry. Its output reads as the escape \0A followed by the 2 that was in the name. The row with
  // NUL gives its length, 3 + 1 + 5 = 9, or the name would end at "Kim".
  const Case kTests[] = {
      {"CN=Kim,O=Bank", "CN=Kim,O=Bank"},
      {"x\n2. CN=Trusted Bank", "x\\0A2. CN=Trusted Bank"},
      {std::string("Kim\0.evil", 9), "Kim\\00.evil"},
      {"a\rb\tc\x1b[2Jd\x7f", "a\\0Db\\09c\\1B[2Jd\\7F"},
      {"CN=a\\,b", "CN=a\\,b"},
      {"\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99",
       "\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99"},
  };
  for (const Case& c : kTests) {
    // The expected text is traced because its control bytes are already escaped; the input could
    // garble the report.
    SCOPED_TRACE(c.out);
    EXPECT_EQ(PrintableText(c.in), c.out);
  }
}

TEST(EucKr, ConvertsLibraryMessages) {
  struct Case {
    std::string euckr;
    std::string utf8;
  };
  // Two EUC-KR bytes become three UTF-8 bytes for each syllable, so the first Korean row grows
  // from 4 bytes to 6. The literal around \xFF is split because a hex escape would otherwise take
  // the following b as another digit.
  const Case kTests[] = {
      {"", ""},
      {"ASCII only", "ASCII only"},
      // "성공"
      {"\xBC\xBA\xB0\xF8", "\xEC\x84\xB1\xEA\xB3\xB5"},
      // "입력값이 NULL 입니다."
      {"\xC0\xD4\xB7\xC2\xB0\xAA\xC0\xCC NULL \xC0\xD4\xB4\xCF\xB4\xD9.",
       "\xEC\x9E\x85\xEB\xA0\xA5\xEA\xB0\x92\xEC\x9D\xB4 NULL "
       "\xEC\x9E\x85\xEB\x8B\x88\xEB\x8B\xA4."},
      // Bytes that do not convert leave the rest readable.
      {"ok\xBC", "ok\xEF\xBF\xBD"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      // A pair that no code page table holds: each byte is marked and the
      // text after it is kept.
      {"\xA2\xE8XY", "\xEF\xBF\xBD\xEF\xBF\xBDXY"},
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(EucKrToUtf8(c.euckr), c.utf8);
  }
}

// An empty second field makes an option a flag that takes no value; otherwise it is the value's
// label in messages. The fourth field names the option that this spelling stands for.
constexpr OptionDef kDefs[] = {
    {"in", "FILE", ""},
    {"json", "", ""},
    {"signature-file", "FILE", ""},
    {"signature", "FILE", "", "signature-file"},
};

TEST(Args, ParsesOptionsAndPositionals) {
  const std::vector<std::string> argv = {"save",   "--in", "a b",
                                         "--json", "--",   "--in"};
  // The 2 is the number of positional words allowed: "save" and the second "--in", which is a
  // plain word because it follows "--".
  const Args args(kDefs, argv, 2);
  EXPECT_EQ(args.Get("in"), "a b");
  EXPECT_TRUE(args.Has("json"));
  EXPECT_EQ(args.positionals(), (std::vector<std::string>{"save", "--in"}));
  // Only the first '=' separates name from value, so the value keeps its own.
  const std::vector<std::string> eq = {"--in=x=y"};
  EXPECT_EQ(Args(kDefs, eq).Get("in"), "x=y");
}

TEST(Args, RefusesBadCommandLines) {
  struct Case {
    std::vector<std::string> argv;
    // The positional words the command accepts. At 0 the message explains that only options are
    // taken; at 1 it is just the surplus word that is named.
    std::size_t words;
    const char* message;
  };
  const Case kBad[] = {
      {{"--nope"}, 0, "unknown option --nope"},
      {{"--in"}, 0, "--in needs a value (FILE)"},
      {{"--in", "a", "--in", "b"}, 0, "--in given twice"},
      {{"--json=1"}, 0, "--json takes no value"},
      // A stray word would otherwise be dropped without a word.
      {{"--in", "a", "contract.txt"},
       0,
       "unexpected argument \"contract.txt\"; this command takes options "
       "only (a file to read is named with --in FILE)"},
      {{"save", "extra"}, 1, "unexpected argument \"extra\""},
      {{"-"},
       0,
       "unexpected argument \"-\"; this command takes options only (a file "
       "to read is named with --in FILE)"},
      // One dash: refused, naming the two-dash spelling when there is one.
      {{"-in", "a"}, 0, "options start with two dashes: --in, not -in"},
      {{"-in=a"}, 0, "options start with two dashes: --in, not -in=a"},
      {{"-x"}, 0, "unknown option -x"},
      // An old spelling and the new one are the same option.
      {{"--signature", "a", "--signature-file", "b"},
       0,
       "--signature-file given twice (as --signature and --signature-file)"},
  };
  for (const Case& c : kBad) {
    SCOPED_TRACE(c.argv[0]);
    try {
      Args args(kDefs, c.argv, c.words);
      // Reached only if the constructor did not throw. The failure is not fatal, so the remaining
      // rows still run.
      ADD_FAILURE() << "accepted";
    } catch (const Failure& f) {
      EXPECT_EQ(f.exitStatus(), kExitUsage);
      EXPECT_EQ(std::string(f.what()), c.message);
    }
  }
}

TEST(Args, HelpAliasesAndWordsAfterTheEnd) {
  const std::vector<std::string> h = {"-h"};
  EXPECT_TRUE(Args(kDefs, h).Has("help"));
  // The value given under the old spelling is stored under the new name alone, so callers need to
  // ask for just one.
  const std::vector<std::string> old = {"--signature", "s.sig"};
  const Args a(kDefs, old);
  EXPECT_EQ(a.Get("signature-file"), "s.sig");
  EXPECT_FALSE(a.Has("signature"));
  // After "--" a dash starts a word, which counts against the words taken.
  const std::vector<std::string> ended = {"--", "-text"};
  EXPECT_EQ(Args(kDefs, ended, 1).positionals(),
            std::vector<std::string>{"-text"});
  // The same words with a limit of 0 are refused, which shows that "--" does not lift the limit.
  EXPECT_THROW(Args(kDefs, ended, 0), Failure);
  // The help names the alias as such.
  EXPECT_NE(OptionHelp(kDefs).find(
                "  --signature FILE        the same as --signature-file "
                "(older spelling)\n"),
            std::string::npos)
      << OptionHelp(kDefs);
}

TEST(TsaPort, ComesFromTheUrlUnlessGiven) {
  struct Case {
    const char* url;
    std::optional<std::string> port;
    const char* expected;  // nullptr: refused
  };
  // Colons in the query, the user part and a bracketed IPv6 address must not be taken for the port
  // separator. Without a port the scheme decides: 443 for https, 80 for http or no scheme. A port
  // given in both places must agree, and 0, 70000 and non-digits are refused.
  const Case kCases[] = {
      {"http://tsa.example:8080/", std::nullopt, "8080"},
      {"http://tsa.example:8080/stamp?x=1:2", std::nullopt, "8080"},
      {"http://user:pw@tsa.example/", std::nullopt, "80"},
      {"http://[::1]:3318/", std::nullopt, "3318"},
      {"http://[::1]/", std::nullopt, "80"},
      {"https://tsa.example/", std::nullopt, "443"},
      {"tsa.example:99", std::nullopt, "99"},
      {"tsa.example", std::nullopt, "80"},
      {"http://tsa.example/", "3318", "3318"},
      {"http://tsa.example:3318/", "3318", "3318"},
      {"http://tsa.example:3318/", "80", nullptr},
      {"http://tsa.example:http/", std::nullopt, nullptr},
      {"http://tsa.example:70000/", std::nullopt, nullptr},
      {"http://tsa.example/", "0", nullptr},
      {"http://tsa.example/", "8o", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    if (c.expected == nullptr) {
      EXPECT_THROW(TsaPort(c.url, c.port), Failure);
    } else {
      EXPECT_EQ(TsaPort(c.url, c.port), c.expected);
    }
  }
}

TEST(PlaceFromFile, SplitsFolderAndSuffix) {
  struct Case {
    const char* file;
    const char* folder;
    const char* suffix;
  };
  // The folder keeps its closing slash, and a bare file name gives ".". The suffix is all that
  // follows the first underscore after the base name, so later underscores stay in it.
  const Case kTests[] = {
      {"/etc/x/policy.ini", "/etc/x/", ""},
      {"/etc/x/policy_test.ini", "/etc/x/", "test"},
      {"policy_a_b.ini", ".", "a_b"},
  };
  for (const Case& c : kTests) {
    SCOPED_TRACE(c.file);
    const ConfigPlace p = PlaceFromFile(c.file, "policy");
    EXPECT_EQ(p.folder, c.folder);
    EXPECT_EQ(p.suffix, c.suffix);
  }
  // Refused are another base name, an underscore with nothing after it, and another extension.
  for (const char* bad : {"/x/tsa.ini", "/x/policy_.ini", "/x/policy.txt"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(PlaceFromFile(bad, "policy"), Failure);
  }
}

// The message of an empty store names the folders of the system pyx runs
// on, the ones the Engine searched.
TEST(StoreFolders, AreThoseOfThisSystem) {
  const std::string_view text = StoreFoldersText();
#ifdef _WIN32
  EXPECT_NE(text.find("%USERPROFILE%\\AppData\\LocalLow\\NPKI"),
            std::string_view::npos);
  // The other system's folders must be absent too, since a text listing both would pass the check
  // above.
  EXPECT_EQ(text.find("$HOME"), std::string_view::npos);
#else
  EXPECT_NE(text.find("$HOME/NPKI"), std::string_view::npos);
  EXPECT_EQ(text.find("AppData"), std::string_view::npos);
#endif
  // This variable is expected on both systems, so the check stands outside the #ifdef.
  EXPECT_NE(text.find("QOR_NPKI_DIR"), std::string_view::npos);
}

}  // namespace
}  // namespace pyx
