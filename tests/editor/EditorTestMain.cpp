// Test main: cairo's and fontconfig's caches are released at the end so the
// leak checker sees only what the editor itself kept.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  cairo_debug_reset_static_data();
  FcFini();
  return result;
}
