// The security options: the flag in the machine settings through the guard
// service, the password only to the guard service, never kept by the client.
#include "dialogs/security_options.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace ov {
namespace {

class SecurityOptionsTest : public ::testing::Test {
 protected:
  fake::FakePlatform fp;
  Globals globals;
  SecurityOptions security{globals, fp.guard, fp.log};
};

TEST_F(SecurityOptionsTest, TheFlagGoesToTheMachineSettingsAndThePasswordToTheGuard) {
  for (std::int16_t flag : {-1, 0, 1}) {
    fp.guard.calls.clear();
    security.SaveSecurityOptions(flag, "Kiosk-Pass");
    EXPECT_EQ(fp.guard.calls, (std::vector<std::string>{"save NetConfig left " + std::to_string(flag), "password"}));
    EXPECT_EQ(globals.SecureWorkstation, flag);
  }
  EXPECT_EQ(fp.guard.storedPassword, "Kiosk-Pass");
  EXPECT_TRUE(fp.log.lines.empty());
}

TEST_F(SecurityOptionsTest, ARefusedSaveIsLoggedWithoutThePasswordAndTheFlagStillHolds) {
  fp.guard.acceptWrites = false;
  security.SaveSecurityOptions(-1, "Kiosk-Pass");
  EXPECT_EQ(globals.SecureWorkstation, -1);
  EXPECT_EQ(fp.log.lines.size(), 2u);
  for (const std::string& line : fp.log.lines) EXPECT_EQ(line.find("Kiosk-Pass"), std::string::npos);
}

TEST_F(SecurityOptionsTest, TheCheckIsTheGuardsAnswer) {
  security.SaveSecurityOptions(-1, "Kiosk-Pass");
  std::vector<bool> answers;
  for (const char* typed : {"Kiosk-Pass", "kiosk-pass", ""})
    security.checkPassword(typed, StaffAction::Close, [&](bool right) { answers.push_back(right); });
  EXPECT_TRUE(answers.empty());  // not before the guard answers
  fp.guard.answerChecks();
  EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
}

}  // namespace
}  // namespace ov
