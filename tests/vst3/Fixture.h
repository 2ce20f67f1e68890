#pragma once
// An initialised effect in a loaded module, ready to process mono blocks.

#include <gtest/gtest.h>

#include "tests/vst3/HostParameters.h"
#include "tests/vst3/TestHost.h"

namespace testhost {

class EffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(module.error(), "");
    effect = CreateEffect(module, &host);
    ASSERT_TRUE(effect.component && effect.processor && effect.controller && effect.units);
  }
  void TearDown() override {
    if (effect.component) {
      effect.component->setActive(0);
      effect.component->terminate();
    }
    effect = Effect();
  }
  // A second instance of the same module.
  Effect Another() { return CreateEffect(module, &host); }

  Module module;
  HostApplication host;
  Effect effect;
};

}  // namespace testhost
