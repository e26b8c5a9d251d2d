// A bridge of the test process's own, loaded from a folder holding the
// recording companions: for testing the request wrappers one by one.
#ifndef WENDREL_TESTS_SUPPORT_BRIDGE_FIXTURE_H_
#define WENDREL_TESTS_SUPPORT_BRIDGE_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bridge/qor_module.h"
#include "support/library_fixture.h"

namespace wendrel::testing {

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual EngineVariant engineVariant() const { return EngineVariant::kFull; }

  std::unique_ptr<qorModule> bridge;
  RecordingEngine engine;
  RecordingDialog dialog;
  std::string folder;

 private:
  void* engineHandle_ = nullptr;
  void* dialogHandle_ = nullptr;
};

}  // namespace wendrel::testing

#endif  // WENDREL_TESTS_SUPPORT_BRIDGE_FIXTURE_H_
