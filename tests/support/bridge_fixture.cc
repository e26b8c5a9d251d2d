/*
 * Sets up a bridge over recording companions in a temporary folder. The test opens both companions
 * itself and clears their records before the bridge loads from the same folder. Teardown runs in
 * reverse: the bridge goes first, then the test's handles, and last the folder.
 */
#include "support/bridge_fixture.h"

#include <filesystem>

#include "support/test_platform.h"

namespace wendrel::testing {

namespace fs = std::filesystem;

void BridgeTest::SetUp() {
  folder = MakeTemporaryFolder("wendrel-bridge");
  ASSERT_FALSE(folder.empty());
  // Only kWithout67 selects the reduced Engine here; every other variant, kMissing included, gets
  // the full one.
  const char* engineFile = engineVariant() == EngineVariant::kWithout67
                               ? WENDREL_STUB_ENGINE_NO67
                               : WENDREL_STUB_ENGINE;
  auto utf8Path = [](const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
  };
  fs::copy_file(engineFile, utf8Path(folder + "QorModule64.dll"));
  fs::copy_file(WENDREL_STUB_DIALOG, utf8Path(folder + "TavloDialog64.dll"));
  engineHandle_ = OpenModule(folder + "QorModule64.dll", nullptr);
  dialogHandle_ = OpenModule(folder + "TavloDialog64.dll", nullptr);
  ASSERT_NE(engineHandle_, nullptr);
  ASSERT_NE(dialogHandle_, nullptr);
  engine.Attach(engineHandle_);
  dialog.Attach(dialogHandle_);
  engine.ResetAnswers();
  // Clearing comes before LoadFrom, so any call made during loading would stay in the record.
  engine.ClearCalls();
  dialog.Reset();
  bridge = std::make_unique<qorModule>();
  ASSERT_EQ(bridge->LoadFrom(folder), kModulesLoaded);
}

void BridgeTest::TearDown() {
  bridge.reset();
  if (dialogHandle_ != nullptr) {
    CloseModule(dialogHandle_);
  }
  if (engineHandle_ != nullptr) {
    CloseModule(engineHandle_);
  }
  std::error_code ignored;
  fs::remove_all(fs::path(std::u8string(folder.begin(), folder.end())),
                 ignored);
}

}  // namespace wendrel::testing
