// QorModule64.dll as the library sees it: loaded with dlopen, entries found
// by their ordinal names, nothing else exported, and really gone after the
// last dlclose.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

using Entry1 = const char* (*)(const char*);
using Entry0 = const char* (*)();

std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
  std::set<std::string> names;
  const std::string command = "nm -D --defined-only '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run nm";
    return names;
  }
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    const std::size_t space = text.find_last_of(' ');
    std::string name = text.substr(space + 1);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
      name.pop_back();
    }
    names.insert(name);
  }
  EXPECT_EQ(pclose(pipe), 0);
  return names;
}

TEST(EngineLibrary, ExportsOnlyOrdinals) {
  const std::set<std::string> names = DefinedDynamicSymbols(QOR_TEST_ENGINE);
  ASSERT_FALSE(names.empty());
  const std::regex ordinal("ordinal_[1-9][0-9]*");
  for (const std::string& name : names) {
    EXPECT_TRUE(std::regex_match(name, ordinal)) << name;
  }
  for (int n : {2,  3,  4,  5,  8,  9,  11,  12,  38,  39,
                40, 41, 42, 43, 67, 77, 204, 205, 206, 207}) {
    EXPECT_EQ(names.count("ordinal_" + std::to_string(n)), 1u) << n;
  }
}

TEST(EngineLibrary, UnloadsOnDlclose) {
  void* handle = dlopen(QOR_TEST_ENGINE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto isLoaded = reinterpret_cast<Entry1>(dlsym(handle, "ordinal_5"));
  auto lastFailure = reinterpret_cast<Entry0>(dlsym(handle, "ordinal_67"));
  ASSERT_NE(isLoaded, nullptr);
  ASSERT_NE(lastFailure, nullptr);
  // Leaves a failure behind in this instance of the Engine.
  const std::string answer = isLoaded("0123456789abcdef0123456789abcdef");
  EXPECT_NE(answer.find("ERROR_CODE"), std::string::npos) << answer;
  EXPECT_EQ(std::string(lastFailure()), answer);
  ASSERT_EQ(dlclose(handle), 0);
  EXPECT_EQ(dlopen(QOR_TEST_ENGINE, RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "the Engine is still mapped after dlclose";

  // A new load starts from nothing.
  handle = dlopen(QOR_TEST_ENGINE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  lastFailure = reinterpret_cast<Entry0>(dlsym(handle, "ordinal_67"));
  ASSERT_NE(lastFailure, nullptr);
  EXPECT_NE(std::string(lastFailure()), answer);
  EXPECT_EQ(dlclose(handle), 0);
}

std::string Base64File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string bytes = s.str();
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) {
      v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    }
    if (i + 2 < bytes.size()) {
      v |= static_cast<unsigned char>(bytes[i + 2]);
    }
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// Keys still loaded at unload are released with the Engine, whatever entry
// was called first.
TEST(EngineLibrary, UnloadsWithKeysStillLoaded) {
  char dir[] = "/tmp/qor-engine-unload-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string folder = std::string(dir) + "/u";
  const std::string command = "printf 'pw\\n' | '" QOR_TEST_KEYGEN
                              "' --format pbes2-seed --out '" +
                              folder + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string cert = Base64File(folder + "/signCert.der");
  const std::string key = Base64File(folder + "/signPri.key");
  const std::string kmCert = Base64File(folder + "/kmCert.der");
  const std::string kmKey = Base64File(folder + "/kmPri.key");
  EXPECT_EQ(std::system(("rm -rf '" + std::string(dir) + "'").c_str()), 0);

  for (int round = 0; round < 2; ++round) {
    void* handle = dlopen(QOR_TEST_ENGINE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto isLoaded = reinterpret_cast<Entry1>(dlsym(handle, "ordinal_5"));
    using Entry5 = const char* (*)(const char*, const char*, const char*,
                                   const char*, const char*);
    auto load = reinterpret_cast<Entry5>(dlsym(handle, "ordinal_207"));
    ASSERT_NE(isLoaded, nullptr);
    ASSERT_NE(load, nullptr);
    isLoaded("not loaded");
    for (int i = 0; i < 3; ++i) {
      EXPECT_NE(
          load(cert.c_str(), key.c_str(), kmCert.c_str(), kmKey.c_str(), "pw"),
          nullptr);
    }
    ASSERT_EQ(dlclose(handle), 0);
    EXPECT_EQ(dlopen(QOR_TEST_ENGINE, RTLD_NOW | RTLD_NOLOAD), nullptr);
  }
}

TEST(EngineLibrary, MissingOrdinalsAreMissingSymbols) {
  void* handle = dlopen(QOR_TEST_ENGINE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  for (const char* name : {"ordinal_1", "ordinal_6", "ordinal_100", "Answer"}) {
    EXPECT_EQ(dlsym(handle, name), nullptr) << name;
  }
  dlclose(handle);
}

}  // namespace
