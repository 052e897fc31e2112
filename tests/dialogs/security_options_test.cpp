// The security options: the flag as decimal text, the password only as a hash.
#include "dialogs/security_options.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace ov {
namespace {

class SecurityOptionsTest : public ::testing::Test {
 protected:
  std::string stored(const char* name) { return settings.GetConfigValue("NetConfig", name, "<none>"); }

  fake::FakePlatform fp;
  Globals globals;
  Settings settings{fp.registry, fp.log};
  SecurityOptions security{globals, settings, fp.log};
};

TEST_F(SecurityOptionsTest, StoresTheFlagAsTextAndThePasswordAsAHash) {
  for (std::int16_t flag : {-1, 0, 1}) {
    security.SaveSecurityOptions(flag, "Kiosk-Pass");
    EXPECT_EQ(stored("left"), std::to_string(flag));
    EXPECT_EQ(globals.SecureWorkstation, flag);
  }
  const std::string window = stored("window");
  EXPECT_EQ(window.rfind("$argon2id$", 0), 0u) << window;
  EXPECT_EQ(globals.SecurityPassword, window);
  EXPECT_EQ(window.find("Kiosk-Pass"), std::string::npos);
  EXPECT_TRUE(security.checkPassword("Kiosk-Pass"));
  EXPECT_FALSE(security.checkPassword("kiosk-pass"));
  EXPECT_FALSE(security.checkPassword(""));
  EXPECT_FALSE(security.checkPassword(window));  // the hash itself is no password
  for (const std::string& line : fp.log.lines) EXPECT_EQ(line.find("Kiosk-Pass"), std::string::npos);
}

TEST_F(SecurityOptionsTest, TheSameSecondPasswordGetsADifferentSalt) {
  security.SaveSecurityOptions(-1, "same");
  const std::string first = globals.SecurityPassword;
  security.SaveSecurityOptions(-1, "same");
  EXPECT_NE(globals.SecurityPassword, first);
  EXPECT_TRUE(security.checkPassword("same"));
}

TEST_F(SecurityOptionsTest, AClearPasswordOfAnOlderVersionWorksUntilTheNextSave) {
  globals.SecurityPassword = "OldSecret";  // as start-up read it from "window"
  globals.SecureWorkstation = -1;
  EXPECT_TRUE(security.checkPassword("OldSecret"));
  EXPECT_FALSE(security.checkPassword("oldsecret"));
  EXPECT_FALSE(security.checkPassword(""));

  security.SaveSecurityOptions(-1, "OldSecret");
  EXPECT_TRUE(SecurityOptions::isPasswordHash(stored("window")));
  EXPECT_NE(stored("window"), "OldSecret");
  EXPECT_TRUE(security.checkPassword("OldSecret"));
}

TEST_F(SecurityOptionsTest, NothingStoredAcceptsOnlyTheEmptyPassword) {
  EXPECT_TRUE(security.checkPassword(""));
  EXPECT_FALSE(security.checkPassword(" "));
  security.SaveSecurityOptions(-1, "");
  EXPECT_TRUE(SecurityOptions::isPasswordHash(stored("window")));
  EXPECT_TRUE(security.checkPassword(""));
  EXPECT_FALSE(security.checkPassword(" "));
}

}  // namespace
}  // namespace ov
