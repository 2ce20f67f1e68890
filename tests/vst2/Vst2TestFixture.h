#pragma once
// One fresh effect per test, created by the module under test through a
// recording host.

#include <gtest/gtest.h>

#include <memory>

#include "tests/vst2/VstTestHost.h"

class Vst2Fixture : public ::testing::Test {
 protected:
  static vst2test::LoadedModule& module() {
    static vst2test::LoadedModule loaded(vst2test::ModulePath());
    return loaded;
  }

  void SetUp() override {
    ASSERT_TRUE(module().Loaded()) << module().Error();
    ASSERT_NE(module().EntryPoint(), nullptr);
    fx = std::make_unique<vst2test::Effect>(host, module().EntryPoint());
    ASSERT_TRUE(*fx);
  }

  vst2test::TestHost host;
  std::unique_ptr<vst2test::Effect> fx;
  void* scratch_ptr = nullptr;
};
