// Test entry point: one Qt application on the offscreen platform for every test.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Forms.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  Application->Initialize();
  return RUN_ALL_TESTS();
}
