// Programs that sign and then end without Destroy, with the certificate
// still loaded: linked to the library or loading it with dlopen, Python
// through ctypes, leaving by return, exit() or exit() from a second thread.
// Each must end with status 0 and with its buffered output intact.
//
// With the real Engine the printed signature must verify with openssl. With
// the recording Engine, which aborts when it is called after its statics are
// destroyed (as a closed Engine may crash), the library must leave the
// Engine alone at exit whatever the order in which the system finalises the
// objects.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_support.h"

namespace wendrel::e2e {
namespace {

namespace fs = std::filesystem;

enum class Host { kLinked, kDlopen, kPython };
enum class Engine { kReference, kRecording };

struct ExitCase {
  const char* name;
  Host host;
  const char* mode;
  Engine engine;
};

// The library with the recording companions beside it, in a folder of its
// own: the library loads its companions from its own folder. The copy has
// the name a linked program asks for (the SONAME), so that the search path
// finds it before the build's own library.
std::string RecordingLayout() {
  const std::string dir = NewFolder("recording-layout");
  fs::copy_file(WENDREL_LIBRARY, dir + "/libwendrelPyx.so.1");
  fs::copy_file(WENDREL_STUB_ENGINE, dir + "/QorModule64.dll");
  fs::copy_file(WENDREL_STUB_DIALOG, dir + "/TavloDialog64.dll");
  return dir;
}

// The command that starts the host with the library at `library`.
std::string HostCommand(Host host, const std::string& library) {
  switch (host) {
    case Host::kLinked:
      // The host's run path names the build's library folder; the search
      // path given here comes first.
      return "LD_LIBRARY_PATH=" + Quote(fs::path(library).parent_path()) +
             " " + Quote(WENDREL_EXIT_HOST_LINKED);
    case Host::kDlopen:
      return Quote(WENDREL_EXIT_HOST_DLOPEN);
    case Host::kPython: {
      std::string prefix;
#ifdef WENDREL_ASAN_RUNTIME
      // Python is not built with the sanitizers: their runtime must come
      // first in the process, and Python's own allocations are not ours.
      prefix = "LD_PRELOAD=" + Quote(WENDREL_ASAN_RUNTIME) +
               " ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:"
               "intercept_tls_get_addr=0 ";
#endif
      return prefix + Quote(WENDREL_E2E_PYTHON) + " " +
             Quote(WENDREL_EXIT_HOST_PY);
    }
  }
  return "";
}

class ProcessExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ProcessExit, EndsCleanlyWithItsOutput) {
  const ExitCase& c = GetParam();
  const Material& m = DefaultMaterial();
  ASSERT_FALSE(m.signCert.empty());
  const std::string dir = NewFolder("exit");
  WriteFile(dir + "/cert", Base64(m.signCert) + "\n");
  WriteFile(dir + "/key", Base64(m.signKey) + "\n");
  WriteFile(dir + "/password", m.password + "\n");

  const std::string library = c.engine == Engine::kReference
                                  ? std::string(WENDREL_LIBRARY)
                                  : RecordingLayout() + "/libwendrelPyx.so.1";
  const CommandResult r =
      Shell(HostCommand(c.host, library) + " " + c.mode + " " +
            Quote(library) + " " + Quote(dir + "/cert") + " " +
            Quote(dir + "/key") + " " + Quote(dir + "/password"));
  EXPECT_EQ(r.status, 0) << "stdout: " << r.out << "\nstderr: " << r.err;
  EXPECT_EQ(r.err.find("called after finalisation"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;

  const std::string signature = r.out.substr(0, r.out.find('\n'));
  ASSERT_FALSE(signature.empty()) << "the buffered output was lost";
  if (c.engine == Engine::kRecording) {
    // The recording Engine's signature: the copy beside it was loaded.
    EXPECT_EQ(signature, "U0lHTkFUVVJF");
    return;
  }
  WriteFile(dir + "/text", "exit test");
  WriteFile(dir + "/signature", UnBase64(signature));
  const CommandResult verify =
      Shell(Openssl() + " dgst -sha256 -verify " + Quote(m.publicKeyPath) +
            " -signature " + Quote(dir + "/signature") + " " +
            Quote(dir + "/text"));
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
}

constexpr Engine kRef = Engine::kReference;
constexpr Engine kRec = Engine::kRecording;

const ExitCase kExitCases[] = {
    {"LinkedReturn", Host::kLinked, "return", kRef},
    {"LinkedExit", Host::kLinked, "exit", kRef},
    {"LinkedExitFromThread", Host::kLinked, "thread-exit", kRef},
    {"DlopenReturn", Host::kDlopen, "return", kRef},
    {"DlopenExit", Host::kDlopen, "exit", kRef},
    {"DlopenExitFromThread", Host::kDlopen, "thread-exit", kRef},
    {"PythonInterpreterEnd", Host::kPython, "end", kRef},
    {"PythonSysExit", Host::kPython, "sys-exit", kRef},
    {"LinkedReturnRecording", Host::kLinked, "return", kRec},
    {"LinkedExitRecording", Host::kLinked, "exit", kRec},
    {"LinkedExitFromThreadRecording", Host::kLinked, "thread-exit", kRec},
    {"DlopenExitRecording", Host::kDlopen, "exit", kRec},
    {"PythonInterpreterEndRecording", Host::kPython, "end", kRec},
};

INSTANTIATE_TEST_SUITE_P(Hosts, ProcessExit, ::testing::ValuesIn(kExitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace wendrel::e2e
