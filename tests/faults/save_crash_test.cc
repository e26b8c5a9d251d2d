// A save of the TSA list or the policy file that dies part-way leaves the
// complete old file or the complete new one, never a mix: killed at every
// byte of the new file's write, killed right before the rename that
// publishes it, and killed at random moments of the whole export.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include "config/build_sections.h"
#include "faults/fault_support.h"
#include "platform/profile_file.h"
#include "policy/policy_config.h"
#include "support/library_fixture.h"
#include "tsa/tsa_config.h"

namespace wendrel::testing {
namespace {

// One of the two files and the exports that place and save it.
struct FileKind {
  const char* name;
  const char* fileName;
  char* (*setPath)(const LibraryApi& api, const char* folder);
  int64_t (*save)(const LibraryApi& api, const SaveInput& input);
  SaveInput (*oldInput)();
  SaveInput (*newInput)();
};

const FileKind kTSAFile = {
    "TSA",
    "tsa.ini",
    [](const LibraryApi& api, const char* folder) {
      return api.SetTSAPath(folder, nullptr);
    },
    [](const LibraryApi& api, const SaveInput& input) -> int64_t {
      return api.SaveTSAFile(input.records.data(),
                             static_cast<int32_t>(input.counts.size()),
                             input.counts.data());
    },
    &OldTSAInput,
    &NewTSAInput};

const FileKind kPolicyFile = {
    "Policy",
    "policy.ini",
    [](const LibraryApi& api, const char* folder) {
      return api.SetPolicyPath(folder, nullptr);
    },
    [](const LibraryApi& api, const SaveInput& input) -> int64_t {
      return api.SavePolicyFile(input.records.data(),
                                static_cast<int32_t>(input.counts.size()),
                                input.counts.data());
    },
    &OldPolicyInput,
    &NewPolicyInput};

class SaveCrashTest : public InitializedLibraryTest,
                      public ::testing::WithParamInterface<const FileKind*> {
 protected:
  void SetUp() override {
    InitializedLibraryTest::SetUp();
    if (HasFatalFailure()) {
      return;
    }
    const FileKind& kind = *GetParam();
    files = folder + "files";
    path = Take(kind.setPath(api, files.c_str()));
    ASSERT_EQ(path, files + "/" + kind.fileName);
    oldVersion.input = kind.oldInput();
    newVersion.input = kind.newInput();
    // What a clean save writes, new first so that the old one is in place.
    for (FileVersion* version : {&newVersion, &oldVersion}) {
      ASSERT_EQ(Save(*version), 0);
      std::optional<std::string> bytes = ReadWhole(path);
      ASSERT_TRUE(bytes.has_value());
      version->bytes = *bytes;
    }
    ASSERT_NE(oldVersion.bytes, newVersion.bytes);
  }

  int64_t Save(const FileVersion& version) {
    return GetParam()->save(api, version.input);
  }

  // The file is one of the two versions; a new one is put back to old, so
  // that the next run starts from the old file again.
  void ExpectOldOrNew(const std::string& context) {
    std::optional<std::string> bytes = ReadWhole(path);
    ASSERT_TRUE(bytes.has_value()) << context << ": the file is gone";
    if (*bytes == newVersion.bytes) {
      ASSERT_EQ(Save(oldVersion), 0) << context;
      ++newSeen;
      return;
    }
    ASSERT_EQ(*bytes, oldVersion.bytes)
        << context << ": the file is neither the old nor the new one";
    ++oldSeen;
  }

  std::string files;
  std::string path;
  FileVersion oldVersion;
  FileVersion newVersion;
  int oldSeen = 0;
  int newSeen = 0;
};

TEST_P(SaveCrashTest, KilledAtEveryByteOfTheWrite) {
  const size_t size = newVersion.bytes.size();
  for (size_t limit = 0; limit <= size; ++limit) {
    // A file-size limit with SIGXFSZ left fatal kills the child on the
    // write that would pass the limit: exactly `limit` bytes are written.
    ChildEnd end = RunInChild([&] {
      signal(SIGXFSZ, SIG_DFL);
      LimitFileSize(limit);
      return Save(newVersion) == 0 ? 0 : 1;
    });
    const std::string context = "killed after " + std::to_string(limit) +
                                " of " + std::to_string(size) + " bytes";
    if (limit < size) {
      ASSERT_FALSE(end.exited) << context << ": the save was not stopped";
      EXPECT_EQ(end.status, SIGXFSZ) << context;
    } else {
      ASSERT_TRUE(end.exited && end.status == 0) << context;
    }
    ExpectOldOrNew(context);
  }
  EXPECT_EQ(oldSeen, static_cast<int>(size));
  EXPECT_EQ(newSeen, 1);
}

TEST_P(SaveCrashTest, KilledAtRandomMoments) {
  // How long a child takes to save the file and end, so that the kills
  // spread over all of it: the set-up, the write, the syncs and the rename.
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  constexpr int kCalibrationRuns = 5;
  for (int i = 0; i < kCalibrationRuns; ++i) {
    ChildEnd end = RunInChild([&] { return Save(newVersion) == 0 ? 0 : 1; });
    ASSERT_TRUE(end.exited && end.status == 0);
    ExpectOldOrNew("calibration");
  }
  const auto span = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        Clock::now() - start) /
                    kCalibrationRuns;

  // A fixed seed: a failure names its run, and the run can be repeated.
  std::mt19937_64 random(20260101);
  std::uniform_int_distribution<int64_t> delay(0, span.count());
  constexpr int kRuns = 100;
  for (int run = 0; run < kRuns; ++run) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      _exit(Save(newVersion) == 0 ? 0 : 1);
    }
    const int64_t wait = delay(random);
    struct timespec pause = {static_cast<time_t>(wait / 1000000000),
                             static_cast<long>(wait % 1000000000)};
    nanosleep(&pause, nullptr);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ExpectOldOrNew("run " + std::to_string(run) + ", killed after " +
                   std::to_string(wait) + " ns");
  }
  EXPECT_EQ(oldSeen + newSeen, kRuns + kCalibrationRuns);
  // How the kills fell, for whoever reads the test report.
  RecordProperty("old_file_after_kill", oldSeen);
  RecordProperty("new_file_after_kill", newSeen - kCalibrationRuns);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SaveCrashTest, ::testing::Values(&kTSAFile, &kPolicyFile),
    [](const ::testing::TestParamInfo<const FileKind*>& param) {
      return std::string(param.param->name);
    });

// The last moment before the new file is published: the temporary file is
// complete and synced, the rename has not happened. The library's own
// fault hook stops the save there; it lives in the internal code, which
// this test drives without the export frame.
struct HolderKind {
  const char* name;
  const char* fileName;
  int32_t writeFailure;  // the code of a save that cannot write
  // Saves input with a fresh holder whose path is folder.
  int32_t (*save)(const std::string& folder, const SaveInput& input);
  SaveInput (*oldInput)();
  SaveInput (*newInput)();
};

IniSections Sections(const SaveInput& input) {
  IniSections sections;
  EXPECT_EQ(BuildSections(input.records.data(),
                          static_cast<int32_t>(input.counts.size()),
                          input.counts.data(), &sections),
            0);
  return sections;
}

const HolderKind kTSAHolder = {
    "TSA",
    "tsa.ini",
    1506,
    [](const std::string& folder, const SaveInput& input) {
      TSAConfig config;
      config.SetPath(folder, "");
      return config.Save(Sections(input));
    },
    &OldTSAInput,
    &NewTSAInput};

const HolderKind kPolicyHolder = {
    "Policy",
    "policy.ini",
    1108,
    [](const std::string& folder, const SaveInput& input) {
      PolicyConfig config;
      config.SetPath(folder, "");
      return config.Save(Sections(input));
    },
    &OldPolicyInput,
    &NewPolicyInput};

constexpr int kStoppedAtRename = 77;

bool EndProcess(const std::string& /*temporaryPath*/) {
  _exit(kStoppedAtRename);
}

bool RefuseRename(const std::string& /*temporaryPath*/) { return false; }

// Takes the hook away again whatever the test does.
class ReplaceHookScope {
 public:
  explicit ReplaceHookScope(platform::ReplaceHook hook) {
    platform::SetReplaceHook(hook);
  }
  ~ReplaceHookScope() { platform::SetReplaceHook(nullptr); }
};

class RenameFaultTest : public ::testing::TestWithParam<const HolderKind*> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/wendrel-faults-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    path = folder + "/" + GetParam()->fileName;
    ASSERT_EQ(GetParam()->save(folder, GetParam()->newInput()), 0);
    newBytes = ReadWhole(path).value_or("");
    ASSERT_EQ(GetParam()->save(folder, GetParam()->oldInput()), 0);
    oldBytes = ReadWhole(path).value_or("");
    ASSERT_FALSE(oldBytes.empty());
    ASSERT_NE(oldBytes, newBytes);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::string folder;
  std::string path;
  std::string oldBytes;
  std::string newBytes;
};

TEST_P(RenameFaultTest, CrashBeforeTheRenameLeavesTheOldFile) {
  const HolderKind& kind = *GetParam();
  ChildEnd end = RunInChild([&] {
    ReplaceHookScope scope(&EndProcess);
    kind.save(folder, kind.newInput());
    return 0;  // not reached when the hook ran
  });
  ASSERT_TRUE(end.exited);
  ASSERT_EQ(end.status, kStoppedAtRename);
  EXPECT_EQ(ReadWhole(path), oldBytes);
  // What the crash leaves beside it is the whole new content, unpublished.
  std::vector<std::string> left = OtherFiles(folder, kind.fileName);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(ReadWhole(folder + "/" + left[0]), newBytes);
}

TEST_P(RenameFaultTest, FailedRenameReportsAndLeavesNothingBehind) {
  const HolderKind& kind = *GetParam();
  {
    ReplaceHookScope scope(&RefuseRename);
    EXPECT_EQ(kind.save(folder, kind.newInput()), kind.writeFailure);
  }
  EXPECT_EQ(ReadWhole(path), oldBytes);
  EXPECT_TRUE(OtherFiles(folder, kind.fileName).empty());
  // And the next save goes through as usual.
  EXPECT_EQ(kind.save(folder, kind.newInput()), 0);
  EXPECT_EQ(ReadWhole(path), newBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Holders, RenameFaultTest, ::testing::Values(&kTSAHolder, &kPolicyHolder),
    [](const ::testing::TestParamInfo<const HolderKind*>& param) {
      return std::string(param.param->name);
    });

}  // namespace
}  // namespace wendrel::testing
