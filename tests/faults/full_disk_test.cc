// A save onto a full disk (a file-size limit, with SIGXFSZ ignored so that
// the write fails with EFBIG) reports its failure code and leaves the old
// file as it was, loadable, with no temporary file beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "faults/fault_support.h"
#include "support/library_fixture.h"

namespace wendrel::testing {
namespace {

struct Case {
  const char* name;
  const char* fileName;
  int64_t failure;  // the export's code for a file that cannot be written
  bool tsa;
  // Where the disk fills up: after this many bytes of the new file, or at
  // half of it, or one byte short of it.
  enum { kBytes, kHalf, kOneShort } where;
  size_t bytes;
};

const Case kCases[] = {
    {"TSA_NoRoomAtAll", "tsa.ini", 1506, true, Case::kBytes, 0},
    {"TSA_OneByte", "tsa.ini", 1506, true, Case::kBytes, 1},
    {"TSA_Half", "tsa.ini", 1506, true, Case::kHalf, 0},
    {"TSA_OneByteShort", "tsa.ini", 1506, true, Case::kOneShort, 0},
    {"Policy_NoRoomAtAll", "policy.ini", 1108, false, Case::kBytes, 0},
    {"Policy_Half", "policy.ini", 1108, false, Case::kHalf, 0},
    {"Policy_OneByteShort", "policy.ini", 1108, false, Case::kOneShort, 0},
};

class FullDiskTest : public InitializedLibraryTest,
                     public ::testing::WithParamInterface<Case> {
 protected:
  int64_t Save(const SaveInput& input) {
    const auto sections = static_cast<int32_t>(input.counts.size());
    return GetParam().tsa
               ? int64_t{api.SaveTSAFile(input.records.data(), sections,
                                         input.counts.data())}
               : int64_t{api.SavePolicyFile(input.records.data(), sections,
                                            input.counts.data())};
  }
};

TEST_P(FullDiskTest, OldFileStaysAndTheCodeSaysSo) {
  const Case& c = GetParam();
  const std::string files = folder + "files";
  const std::string path =
      Take(c.tsa ? api.SetTSAPath(files.c_str(), nullptr)
                 : api.SetPolicyPath(files.c_str(), nullptr));
  ASSERT_EQ(path, files + "/" + c.fileName);
  const SaveInput oldInput = c.tsa ? OldTSAInput() : OldPolicyInput();
  const SaveInput newInput = c.tsa ? NewTSAInput() : NewPolicyInput();
  ASSERT_EQ(Save(newInput), 0);
  const size_t newSize = ReadWhole(path).value_or("").size();
  ASSERT_EQ(Save(oldInput), 0);
  const std::optional<std::string> oldBytes = ReadWhole(path);
  ASSERT_TRUE(oldBytes.has_value());

  size_t limit = c.bytes;
  if (c.where == Case::kHalf) {
    limit = newSize / 2;
  } else if (c.where == Case::kOneShort) {
    limit = newSize - 1;
  }
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  ChildEnd end = RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    LimitFileSize(limit);
    int64_t code = Save(newInput);
    return write(report[1], &code, sizeof code) == sizeof code ? 0 : 1;
  });
  close(report[1]);
  int64_t code = 0;
  ASSERT_EQ(read(report[0], &code, sizeof code),
            static_cast<ssize_t>(sizeof code));
  close(report[0]);
  ASSERT_TRUE(end.exited && end.status == 0);

  EXPECT_EQ(code, c.failure);
  EXPECT_EQ(ReadWhole(path), oldBytes);
  EXPECT_TRUE(OtherFiles(files, c.fileName).empty())
      << "the failed save left a file behind";
  // The old file still loads.
  EXPECT_EQ(c.tsa ? int64_t{api.LoadTSAFile()} : int64_t{api.LoadPolicyFile()},
            0);
}

INSTANTIATE_TEST_SUITE_P(Limits, FullDiskTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace wendrel::testing
