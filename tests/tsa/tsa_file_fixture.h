// The TSA list's file exports with a library copy and the recording Engine:
// the fixture and the list the tests save.
#ifndef WENDREL_TESTS_TSA_TSA_FILE_FIXTURE_H_
#define WENDREL_TESTS_TSA_TSA_FILE_FIXTURE_H_

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "support/test_platform.h"

namespace wendrel::testing {

using Records = std::vector<ConfigRecord>;

inline const Records kServerRecords = {
    {"Server_Info", "Count", "1"}, {"-", "Default", "1"},
    {"Server_1", "Name", "tsa1"},  {"-", "ID", "user"},
    {"-", "Passwd", "pw"},         {"-", "Url", "http://t1"},
    {"-", "Port", "80"},           {"-", "HashAlgo", "SHA256"},
};
inline const std::vector<int32_t> kServerCounts = {2, 6};

class TSAFileTest : public InitializedLibraryTest {
 protected:
  void SetUp() override {
    InitializedLibraryTest::SetUp();
    if (HasFatalFailure()) {
      return;
    }
    path = Take(api.SetTSAPath((folder + "tsa").c_str(), "a"));
    ASSERT_EQ(path, folder + NativePath("tsa/tsa_a.ini"));
  }

  int32_t Save(const Records& records, const std::vector<int32_t>& counts) {
    return api.SaveTSAFile(records.data(), static_cast<int32_t>(counts.size()),
                           counts.data());
  }
  // The server texts of the last time-stamp request, "Port" as sent.
  std::vector<std::optional<std::string>> ServerOfRequest() {
    engine.ClearCalls();
    EXPECT_EQ(Take(api.GenerateTSA("text")), "VFNS");
    EXPECT_EQ(engine.CallCount(203), 1);
    auto args = engine.Args(203, 0);
    if (!args.empty()) {
      args.erase(args.begin());  // the text
    }
    return args;
  }

  std::string path;
};

using Server = std::vector<std::optional<std::string>>;
inline const Server kFirstServer = {"tsa1", "user", "pw", "http://t1", "80", "SHA256"};

}  // namespace wendrel::testing

#endif  // WENDREL_TESTS_TSA_TSA_FILE_FIXTURE_H_
