/*
 * Checks the exact wire text each requests:: builder returns, including the leading space some
 * commands carry and whether a closing bar follows the last field.
 */
#include "link/requests.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(Requests, ExactTexts) {
  EXPECT_EQ(requests::greeting("ws", "comp", "ip"), "5|ws|comp|ip|");
  EXPECT_EQ(requests::logon("1001", ""), " 1|1001|||||");
  EXPECT_EQ(requests::logon("7", "pw"), " 1|7|pw||||");
  EXPECT_EQ(requests::logoff(), " 2");
  EXPECT_EQ(requests::changePassword("new"), "14|new|");
  EXPECT_EQ(requests::windowReport("class", 12, "exe", 34), " 20|class|12|exe|34");
  EXPECT_EQ(requests::ping(), " 25|");
  EXPECT_EQ(requests::stateReceived(), "36|");
}

TEST(Requests, WindowReportCutsTheClassNameAt200) {
  const std::string text = requests::windowReport(std::string(250, 'c'), 1, "a.exe", 2);
  EXPECT_EQ(text, " 20|" + std::string(200, 'c') + "|1|a.exe|2");
}

// Numbers are written with a decimal point and no trailing zeros. 0.1 + 0.2 comes out as 0.3, and
// the scaled amounts 15000 and 12345 come out as 1.5 and 1.2345, four decimal places.
TEST(Requests, OrderNumbersTakeAPoint) {
  EXPECT_EQ(requests::order(3, "S1", "Coffee", "cup", 0.18, 2, Currency::fromScaled(15000)),
            "30|3|S1|Coffee|cup|0.18|2|1.5|");
  EXPECT_EQ(requests::order(-1, "", "", "", 0.1 + 0.2, 1.5, Currency::fromScaled(12345)),
            "30|-1||||0.3|1.5|1.2345|");
}

}  // namespace
}  // namespace ov
