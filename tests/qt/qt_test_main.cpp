// Test programs of the Qt adapters share one application object.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "platform/qt/qt_event_loop.h"

namespace {

// Without an X display every test is skipped, with the reason in the output.
class NoDisplay : public ::testing::Environment {
 public:
  void SetUp() override { GTEST_SKIP() << "no X display (set DISPLAY, or run scripts/test.sh)"; }
};

bool displayAvailable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && std::string_view(platform) != "xcb") return true;  // offscreen and the like
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  if (!displayAvailable()) {
    ::testing::AddGlobalTestEnvironment(new NoDisplay);
    return RUN_ALL_TESTS();
  }
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  ov::qt::prepareApplication();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
