/*
 * Runs the client's Main startup routine against a fake platform and a StartupContext. The context
 * bundles the globals, the settings, a message dialog that records what it shows, and two
 * callbacks that append to steps. The tests check the order of startup steps, how the NetConfig
 * settings land in the globals, the extra call on the 9x family, and that a second instance ends
 * the program before reading anything.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include "app/exit_codes.h"
#include "platform/fake/fake_platform.h"

namespace ov {
namespace {

// Records each dialog request as its four fields joined with "|". This makes a shown message
// comparable as a single string.
struct RecordingMessages : MessageDialog {
  void ShowForm(const std::string& pID, const std::string& msgEnglish, const std::string& msgID,
                const std::string& msgParametar) override {
    shown.push_back(pID + "|" + msgEnglish + "|" + msgID + "|" + msgParametar);
  }
  std::vector<std::string> shown;
};

struct StartupFixture : ::testing::Test {
  fake::FakePlatform fp;
  Platform platform = fp.platform();
  Globals globals;
  Settings settings{fp.registry, fp.log};
  RecordingMessages messages;
  std::vector<std::string> steps;
  // The first callback shows the logon form and the second locks the workstation. Recording them
  // in steps lets a test check that the form comes before the lock.
  StartupContext context{platform, globals, settings, messages,
                         [this] { steps.push_back("show frmLogon"); },
                         [this] { steps.push_back("lock"); }};
};

TEST_F(StartupFixture, RunsTheStepsInOrderAndReadsTheConfiguration) {
  settings.SaveConfigValue("NetConfig", "Server", "10.0.0.1");
  settings.SaveConfigValue("NetConfig", "HttpPort", "8080");
  settings.SaveConfigValue("NetConfig", "left", "-1");
  globals.SendReady = false;

  Main(context);

  // A single hook call is expected.
  EXPECT_EQ(fp.hooks.calls, std::vector<std::string>{"P95"});
  EXPECT_EQ(steps, (std::vector<std::string>{"show frmLogon", "lock"}));
  EXPECT_TRUE(globals.SendReady);
  EXPECT_TRUE(globals.PreventUnload);
  EXPECT_EQ(globals.ServerName, "10.0.0.1");
  EXPECT_EQ(globals.HttpPort, "8080");
  EXPECT_EQ(fp.ui.serverAddresses, std::vector<std::string>{"http://10.0.0.1:8080"});
  // The stored "left" value of -1 becomes SecureWorkstation. CtrlAltDelEnabled comes out false.
  EXPECT_EQ(globals.SecureWorkstation, -1);
  EXPECT_FALSE(globals.CtrlAltDelEnabled);
  EXPECT_EQ(fp.system.calls, std::vector<std::string>{"screensaver 1"});  // NT: no service process
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(StartupFixture, MissingSettingsTakeTheirDefaults) {
  Main(context);
  EXPECT_EQ(globals.ServerName, "");
  EXPECT_EQ(globals.HttpPort, "");
  EXPECT_EQ(globals.SecureWorkstation, -1);  // secured until the café says otherwise
}

TEST_F(StartupFixture, TheCafesSecurityFlagHoldsAndAnUnreadableOneIsSecured) {
  // "0" and "1" are kept as they are. "yes" cannot be read as a number, so it falls back to -1,
  // the secured value.
  for (const auto& [stored, expected] : {std::pair{"0", 0}, std::pair{"1", 1}, std::pair{"yes", -1}}) {
    settings.SaveConfigValue("NetConfig", "left", stored);
    Main(context);
    EXPECT_EQ(globals.SecureWorkstation, expected) << stored;
  }
}

TEST_F(StartupFixture, OnThe9xFamilyTheProcessIsRegisteredAsAService) {
  fp.system.platform = kPlatform9x;
  Main(context);
  // Compared with NT, only the service registration call is added after the screensaver call.
  EXPECT_EQ(fp.system.calls, (std::vector<std::string>{"screensaver 1", "service 4242 1"}));
}

TEST_F(StartupFixture, ASecondInstanceAsksForMessage1000AndEndsBeforeReadingAnything) {
  fp.system.firstInstance = false;
  settings.SaveConfigValue("NetConfig", "Server", "10.0.0.1");

  // The instance check comes first, so Main throws ProgramEnded before either callback runs and
  // before the saved Server is read.
  EXPECT_THROW(Main(context), ProgramEnded);

  EXPECT_EQ(messages.shown,
            std::vector<std::string>{"ShowMessage|A second instance of OV Client not allowed!|1000|"});
  EXPECT_TRUE(fp.loop.ended());
  EXPECT_EQ(fp.loop.exitCode(), kExitSecondInstance);  // not a clean close
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(globals.ServerName, "");
}

TEST_F(StartupFixture, AMissingHookLibraryAtStartIsLoggedAndTheLockStillRuns) {
  // Startup carries on after a hook library fails to load. The lock step still comes last.
  fp.hooks.missing = true;
  Main(context);
  EXPECT_TRUE(fp.log.contains("hook library not found"));
  EXPECT_EQ(steps.back(), "lock");
}

}  // namespace
}  // namespace ov
