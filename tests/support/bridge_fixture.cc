#include "support/bridge_fixture.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>

namespace wendrel::testing {

namespace fs = std::filesystem;

void BridgeTest::SetUp() {
  char pattern[] = "/tmp/wendrel-bridge-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder = std::string(pattern) + "/";
  const char* engineFile = engineVariant() == EngineVariant::kWithout67
                               ? WENDREL_STUB_ENGINE_NO67
                               : WENDREL_STUB_ENGINE;
  fs::copy_file(engineFile, folder + "QorModule64.dll");
  fs::copy_file(WENDREL_STUB_DIALOG, folder + "TavloDialog64.dll");
  engineHandle_ =
      dlopen((folder + "QorModule64.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
  dialogHandle_ =
      dlopen((folder + "TavloDialog64.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(engineHandle_, nullptr);
  ASSERT_NE(dialogHandle_, nullptr);
  engine.Attach(engineHandle_);
  dialog.Attach(dialogHandle_);
  engine.ResetAnswers();
  engine.ClearCalls();
  dialog.Reset();
  bridge = std::make_unique<qorModule>();
  ASSERT_EQ(bridge->LoadFrom(folder), kModulesLoaded);
}

void BridgeTest::TearDown() {
  bridge.reset();
  if (dialogHandle_ != nullptr) {
    dlclose(dialogHandle_);
  }
  if (engineHandle_ != nullptr) {
    dlclose(engineHandle_);
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace wendrel::testing
