// Test programs of the Qt adapters share one application object.
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/qt/qt_event_loop.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  ov::qt::prepareApplication();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
