// QorModule64.dll as the library sees it: loaded with dlopen, entries found
// by their ordinal names, nothing else exported, and really gone after the
// last dlclose.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace {

using Entry1 = const char* (*)(const char*);
using Entry0 = const char* (*)();

// The names in the library's dynamic symbol table that it defines itself, read from the output of
// nm. Empty, with a test failure recorded, when the pipe cannot be opened.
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
    // The name is what follows the last space of a line, as in "0000000000001139 T ordinal_5".
    // Without a space, npos + 1 wraps to 0 and the whole line is taken.
    std::string name = text.substr(space + 1);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
      name.pop_back();
    }
    names.insert(name);
  }
  // popen succeeds as soon as the shell starts, so a missing nm or an unreadable library only
  // shows in this exit status.
  EXPECT_EQ(pclose(pipe), 0);
  return names;
}

TEST(EngineLibrary, ExportsOnlyOrdinals) {
  const std::set<std::string> names = DefinedDynamicSymbols(QOR_TEST_ENGINE);
  // With an empty set the loop below would pass without checking anything.
  ASSERT_FALSE(names.empty());
  // regex_match has to cover the whole name, so a prefix, a suffix or a leading zero in the number
  // is refused.
  const std::regex ordinal("ordinal_[1-9][0-9]*");
  for (const std::string& name : names) {
    EXPECT_TRUE(std::regex_match(name, ordinal)) << name;
  }
  // The other direction: the loop above finds names too many, this one finds names missing. The
  // numbers are the same 23 as in kEntries and have to be kept in step with it.
  for (int n : {2,  3,  4,  5,  8,  9,  11,  12,  38,  39,  40, 41,
                42, 43, 67, 77, 82, 83, 203, 204, 205, 206, 207}) {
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
  // RTLD_NOLOAD never maps the library; it returns a handle only if it is still there, so null
  // proves the unload.
  EXPECT_EQ(dlopen(QOR_TEST_ENGINE, RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "the Engine is still mapped after dlclose";

  // A new load starts from nothing.
  handle = dlopen(QOR_TEST_ENGINE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  // The old function pointers died with the first mapping, so the entry is looked up anew.
  lastFailure = reinterpret_cast<Entry0>(dlsym(handle, "ordinal_67"));
  ASSERT_NE(lastFailure, nullptr);
  EXPECT_NE(std::string(lastFailure()), answer);
  EXPECT_EQ(dlclose(handle), 0);
}

// The file's bytes in Base64, and an empty string for a file that is empty or cannot be read.
// Three bytes at a time become 24 bits and four characters; at the end '=' takes the place of a
// missing byte. The two bytes of "pw" give v = 0x707700 and so "cHc=".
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
  // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/qor-engine-unload-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string folder = std::string(dir) + "/u";
  // The password goes to the key generator on its standard input, and it is the one passed to
  // ordinal_207 below.
  const std::string command = "printf 'pw\\n' | '" QOR_TEST_KEYGEN
                              "' --format pbes2-seed --out '" +
                              folder + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string cert = Base64File(folder + "/signCert.der");
  const std::string key = Base64File(folder + "/signPri.key");
  const std::string kmCert = Base64File(folder + "/kmCert.der");
  const std::string kmKey = Base64File(folder + "/kmPri.key");
  // The files are already in memory as strings, so the folder can go before the Engine is loaded.
  EXPECT_EQ(std::system(("rm -rf '" + std::string(dir) + "'").c_str()), 0);

  // The second round shows that the unload with loaded keys left nothing behind that would upset a
  // new load.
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
    // The same pairs are loaded three times and never released, so dlclose meets keys still held
    // by the Engine.
    for (int i = 0; i < 3; ++i) {
      EXPECT_NE(
          load(cert.c_str(), key.c_str(), kmCert.c_str(), kmKey.c_str(), "pw"),
          nullptr);
    }
    ASSERT_EQ(dlclose(handle), 0);
    EXPECT_EQ(dlopen(QOR_TEST_ENGINE, RTLD_NOW | RTLD_NOLOAD), nullptr);
  }
}

// What the exit handler of the child below works with.
struct AfterExitCall {
  void* engine = nullptr;
  // The id of a key that was really loaded, so the entries are called with one they knew before
  // exit.
  std::string certID;
  int out = -1;
};
// Global because an atexit handler takes no arguments. It is constructed before the handler is
// registered, so it is destroyed only after the handler has run.
AfterExitCall gAfterExit;

// Every entry with its number of arguments.
constexpr std::pair<int, int> kEntries[] = {
    {2, 4},  {3, 11}, {4, 1},   {5, 1},   {8, 2},   {9, 3},   {11, 1}, {12, 3},
    {38, 4}, {39, 5}, {40, 5},  {41, 6},  {42, 5},  {43, 3},  {67, 0}, {77, 1},
    {82, 1}, {83, 1}, {203, 7}, {204, 1}, {205, 4}, {206, 4}, {207, 5}};

// Calls the entry through a function type with its exact number of parameters, since a call
// through another type is undefined, and passes the same string for each. An arity without a case
// here gives null without calling anything, so a new one in kEntries needs its own case.
const char* CallWithArgument(void* entry, int arity, const char* a) {
  using S = const char*;
  switch (arity) {
    case 0:
      return reinterpret_cast<S (*)()>(entry)();
    case 1:
      return reinterpret_cast<S (*)(S)>(entry)(a);
    case 2:
      return reinterpret_cast<S (*)(S, S)>(entry)(a, a);
    case 3:
      return reinterpret_cast<S (*)(S, S, S)>(entry)(a, a, a);
    case 4:
      return reinterpret_cast<S (*)(S, S, S, S)>(entry)(a, a, a, a);
    case 5:
      return reinterpret_cast<S (*)(S, S, S, S, S)>(entry)(a, a, a, a, a);
    case 6:
      return reinterpret_cast<S (*)(S, S, S, S, S, S)>(entry)(a, a, a, a, a,
                                                              a);
    case 7:
      return reinterpret_cast<S (*)(S, S, S, S, S, S, S)>(entry)(a, a, a, a,
                                                                 a, a, a);
    case 11:
      return reinterpret_cast<S (*)(S, S, S, S, S, S, S, S, S, S, S)>(entry)(
          a, a, a, a, a, a, a, a, a, a, a);
    default:
      return nullptr;
  }
}

// Registered before the Engine is loaded, so it runs after the Engine's
// statics are destroyed: the position of a host's exit handler, or of the
// calling library's unload handler, at process exit.
void CallEveryEntryAtExit() {
  std::string lines;
  for (const auto& [ordinal, arity] : kEntries) {
    // The handle was never closed, so the symbols can still be found although the Engine's statics
    // are destroyed.
    void* entry = dlsym(gAfterExit.engine,
                        ("ordinal_" + std::to_string(ordinal)).c_str());
    const char* answer =
        entry != nullptr
            ? CallWithArgument(entry, arity, gAfterExit.certID.c_str())
            : "missing";
    // One line per entry, the number, a space and the answer, such as "207 null"; the parent takes
    // it apart again at the first space.
    lines += std::to_string(ordinal) + " " + (answer ? answer : "null") + "\n";
  }
  const ssize_t n = write(gAfterExit.out, lines.data(), lines.size());
  (void)n;
}

TEST(EngineLibrary, EntriesAnswerAfterItsStaticsAreGone) {
  char dir[] = "/tmp/qor-engine-exit-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string folder = std::string(dir) + "/u";
  const std::string command = "printf 'pw\\n' | '" QOR_TEST_KEYGEN
                              "' --no-km --out '" + folder + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string cert = Base64File(folder + "/signCert.der");
  const std::string key = Base64File(folder + "/signPri.key");
  EXPECT_EQ(std::system(("rm -rf '" + std::string(dir) + "'").c_str()), 0);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The process has to really exit for this, so it happens in a child that reports through the
  // pipe.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    gAfterExit.out = fds[1];
    std::atexit(&CallEveryEntryAtExit);
    gAfterExit.engine = dlopen(QOR_TEST_ENGINE, RTLD_NOW | RTLD_LOCAL);
    using Entry5 = const char* (*)(const char*, const char*, const char*,
                                   const char*, const char*);
    auto load = gAfterExit.engine != nullptr
                    ? reinterpret_cast<Entry5>(
                          dlsym(gAfterExit.engine, "ordinal_207"))
                    : nullptr;
    const char* id =
        load != nullptr ? load(cert.c_str(), key.c_str(), "", "", "pw")
                        : nullptr;
    if (id == nullptr) {
      // _exit skips the exit handlers, so a failed load sends no lines and the parent sees status
      // 3.
      _exit(3);
    }
    gAfterExit.certID = id;
    // std::exit and not _exit, because the registered handler is what the test is about.
    std::exit(0);
  }
  // As long as the parent held a write end itself, the read loop below would never see the end of
  // the pipe.
  close(fds[1]);
  std::string lines;
  char buf[4096];
  // Read to the end before waiting: a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
    lines.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A crash in any entry ends the child by a signal; the message then shows the signal and
  // whatever lines arrived.
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status) << "\n"
                                 << lines;
  EXPECT_EQ(WEXITSTATUS(status), 0) << lines;

  std::istringstream in(lines);
  std::string line;
  std::size_t seen = 0;
  while (std::getline(in, line)) {
    SCOPED_TRACE(line);
    ++seen;
    // stoi stops at the space, so only the number at the start of the line is read.
    const int ordinal = std::stoi(line);
    // These two answer a failure with null; the others return the error as text.
    if (ordinal == 9 || ordinal == 207) {
      EXPECT_EQ(line.substr(line.find(' ') + 1), "null");
    } else {
      EXPECT_NE(line.find("\"ERROR_CODE\":\"368771335\""), std::string::npos);
    }
  }
  // Counts the lines as well, since an entry that is not reported at all would otherwise go
  // unnoticed.
  EXPECT_EQ(seen, std::size(kEntries)) << lines;
}

TEST(EngineLibrary, MissingOrdinalsAreMissingSymbols) {
  void* handle = dlopen(QOR_TEST_ENGINE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  // Numbers from the gaps in the list, and a name that is not an ordinal: the lookup itself must
  // fail, as no placeholder is exported.
  for (const char* name : {"ordinal_1", "ordinal_6", "ordinal_100", "Answer"}) {
    EXPECT_EQ(dlsym(handle, name), nullptr) << name;
  }
  dlclose(handle);
}

}  // namespace
