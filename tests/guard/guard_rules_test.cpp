// The guard service's rules on their own: the password file, the delay for
// wrong passwords, the restarts of a failing client, the machine settings
// the client may have written, and the X cookie of a session.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "guard/client_launcher.h"
#include "guard/client_restarts.h"
#include "guard/machine_settings.h"
#include "guard/password_store.h"
#include "guard/password_throttle.h"
#include "guard/xauthority.h"
#include "platform/posix/machine_settings_check.h"

namespace ov::guard {
namespace {

namespace fs = std::filesystem;

// A fresh directory made by mkdtemp and removed with all its contents when the object goes out of
// scope, so no two tests share files.
struct TempDir {
  TempDir() {
    char pattern[] = "/tmp/ov-guard-test-XXXXXX";
    // mkdtemp fills in the XXXXXX of the local array, which is why the pattern is a writable char
    // array and not a literal.
    path = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

// Reads the whole file as bytes, so a stored hash is compared exactly, trailing newline included;
// a missing file gives an empty string.
std::string contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PasswordStore, KeepsOnlyAHashInAFileForItsOwnerAlone) {
  TempDir dir;
  PasswordStore store(dir.file("pw"));
  EXPECT_FALSE(store.hasPassword());
  EXPECT_FALSE(store.check(""));  // nothing stored is no way in
  ASSERT_TRUE(store.set("Kiosk-Pass"));
  const std::string text = contents(dir.file("pw"));
  EXPECT_EQ(text.rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(text.find("Kiosk-Pass"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(dir.file("pw").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(store.check("Kiosk-Pass"));
  EXPECT_FALSE(store.check("kiosk-pass"));
  // The stored text minus its last character must not pass, so a check hashes what is typed
  // instead of matching the file's text.
  EXPECT_FALSE(store.check(text.substr(0, text.size() - 1)));  // the hash is no password
  // An empty password can be set on purpose; after that only the empty string passes, unlike the
  // state before any set.
  ASSERT_TRUE(store.set(""));
  EXPECT_TRUE(store.check(""));
  EXPECT_FALSE(store.check("Kiosk-Pass"));
}

TEST(PasswordStore, AClearOrDamagedFileIsNoPassword) {
  TempDir dir;
  // Three stored forms that are not a whole hash: a clear word, nothing, and a cut-off hash. None
  // of them lets the matching word or the empty string through.
  for (const char* stored : {"OldSecret\n", "", "$argon2id$v=19$broken"}) {
    std::ofstream(dir.file("pw")) << stored;
    PasswordStore store(dir.file("pw"));
    EXPECT_FALSE(store.check("OldSecret")) << stored;
    EXPECT_FALSE(store.check("")) << stored;
  }
}

TEST(PasswordThrottle, EachWrongAnswerInARowWaitsLongerARightOneStartsOver) {
  PasswordThrottle t;
  EXPECT_EQ(t.delayFor(true), 0);
  std::vector<int> delays;
  for (int i = 0; i < 8; ++i) delays.push_back(t.delayFor(false));
  // Each wrong answer in a row doubles the delay from 1000 ms, with a cap at 30000: the sixth
  // would be 32000, so it is 30000.
  EXPECT_EQ(delays, (std::vector<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
  // A right answer costs nothing and resets the count, so the next wrong one starts again at 1000.
  EXPECT_EQ(t.delayFor(true), 0);
  EXPECT_EQ(t.delayFor(false), 1000);
}

TEST(ClientRestarts, AnAskedCloseIsFinalAnythingElseRestartsUntilTheSessionIsLockedAndEnded) {
  ClientRestarts r(5);
  EXPECT_FALSE(r.onEnd({true, 0, 10, true}).restart);
  // Exit code 0 without a close the service saw asked for, or an asked close
  // that ends otherwise: not final.
  for (const ClientEnd end : {ClientEnd{true, 0, 60000, false}, ClientEnd{false, 9, 60000, true},
                              ClientEnd{true, 1, 60000, true}}) {
    const auto unasked = r.onEnd(end);
    EXPECT_TRUE(unasked.restart) << describe(end);
    EXPECT_FALSE(unasked.terminateSession) << describe(end);
  }
  EXPECT_EQ(r.onEnd({true, 0, 60000, false}).why, "ended unasked (no close was asked for)");
  auto d = r.onEnd({false, 9, 60000});  // killed after a long run
  EXPECT_TRUE(d.restart);
  EXPECT_EQ(d.delayMs, 0);
  struct Step {
    bool restart;
    int delayMs;
    bool lock, terminate;
  };
  // Quick ends of 100 ms in a row with a limit of 5: the first restarts at once, the later pauses
  // double from 200 to 800 ms, from the third on the session is locked as well, and the fifth
  // stops restarting and ends the session.
  const std::vector<Step> quickEnds{{true, 0, false, false}, {true, 200, false, false}, {true, 400, true, false},
                                    {true, 800, true, false}, {false, 0, true, true}};
  for (std::size_t i = 0; i < quickEnds.size(); ++i) {
    // The earlier ends on r ran 60000 ms; the expected pauses show they do not count toward these
    // quick ends.
    d = r.onEnd({true, static_cast<int>(i % 2), 100});  // exit code 0 unasked counts like 1
    EXPECT_EQ(d.restart, quickEnds[i].restart) << i;
    EXPECT_EQ(d.delayMs, quickEnds[i].delayMs) << i;
    EXPECT_EQ(d.lockSession, quickEnds[i].lock) << i;
    EXPECT_EQ(d.terminateSession, quickEnds[i].terminate) << i;
  }
  EXPECT_EQ(ClientRestarts(0).onEnd({true, 1, 1}).restart, true);  // a bad limit takes the default
}

TEST(ClientRestarts, AClientWhoseLockNeverHeldEndsSoonHoweverLongItRan) {
  ClientRestarts r(4);
  // An end whose lock never held: with a limit of 4 it restarts three times with pauses 0, 200 and
  // 400 and then ends the session, although 6000 ms is a long run.
  const ClientEnd neverHeld{false, 9, 6000, false, false};
  for (const int pause : {0, 200, 400}) {
    const auto d = r.onEnd(neverHeld);
    EXPECT_TRUE(d.restart);
    EXPECT_EQ(d.delayMs, pause);
    EXPECT_EQ(d.why, "its lock never held");
  }
  EXPECT_TRUE(r.onEnd(neverHeld).terminateSession);
  // A lock that held once, then a long run: the count starts over.
  ClientRestarts s(4);
  s.onEnd(neverHeld);
  s.onEnd(neverHeld);
  // One end whose lock held resets the count: its own pause is 0, and the next never-held end
  // starts at 0 again instead of 400.
  EXPECT_EQ(s.onEnd({false, 9, 6000, false, true}).delayMs, 0);
  EXPECT_EQ(s.onEnd(neverHeld).delayMs, 0);
}

TEST(MachineSettings, OnlyTheClientsOwnValuesMayBeWritten) {
  // Value names are matched regardless of case ("left" and "Left"), and only the NetConfig section
  // is writable.
  for (const char* name : {"left", "Left", "Server", "Port", "HttpPort", "WorkstationName"})
    EXPECT_TRUE(MachineSettings::writable("NetConfig", name)) << name;
  for (const char* name : {"window", "Window", "ClientRestartLimit", ""})
    EXPECT_FALSE(MachineSettings::writable("NetConfig", name)) << name;
  EXPECT_FALSE(MachineSettings::writable("Other", "Server"));
  // Of those, the network values need the staff password; the café's flag does not.
  for (const char* name : {"Server", "port", "HTTPPORT", "WorkstationName"})
    EXPECT_TRUE(MachineSettings::needsStaffPassword("netconfig", name)) << name;
  // needsStaffPassword is false for names that writable refuses, so it does not replace the
  // writable check.
  for (const char* name : {"left", "window", "ClientRestartLimit"})
    EXPECT_FALSE(MachineSettings::needsStaffPassword("NetConfig", name)) << name;
}

// A Log that drops every line, for code that requires a Log.
struct NoLog : Log {
  void write(const std::string&, const std::string&) override {}
};

TEST(MachineSettings, WritesTheValueReadableByEveryUser) {
  TempDir dir;
  NoLog log;
  // The values end up in HKLM.db inside the given directory, as the stat below checks.
  MachineSettings settings(dir.path, log);
  EXPECT_TRUE(settings.save("NetConfig", "Server", "10.0.0.7"));
  EXPECT_FALSE(settings.save("NetConfig", "window", "clear"));
  struct stat st {};
  ASSERT_EQ(stat(dir.file("HKLM.db").c_str(), &st), 0);
  // 0644: only the owner may write the file, and every user may read it.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // A value that was never saved comes back as the default passed in.
  EXPECT_EQ(settings.number("ClientRestartLimit", 10), 10);
}

TEST(MachineSettingsCheck, AFolderOrFileOthersMayWriteIsRefused) {
  TempDir dir;
  const uid_t me = getuid();
  // An empty string means no problem, and a path that does not exist counts as none as well.
  EXPECT_EQ(ov::machineSettingsProblem(dir.path, me), "");
  EXPECT_EQ(ov::machineSettingsProblem(dir.file("missing"), me), "");
  std::ofstream(dir.file("HKLM.db")) << "x";
  chmod(dir.file("HKLM.db").c_str(), 0666);
  EXPECT_NE(ov::machineSettingsProblem(dir.path, me).find("writable by other users"), std::string::npos);
  chmod(dir.file("HKLM.db").c_str(), 0644);
  // With the file back at 0644, a folder that anyone may write is refused on its own.
  chmod(dir.path.c_str(), 0777);
  EXPECT_NE(ov::machineSettingsProblem(dir.path, me).find("writable by other users"), std::string::npos);
  chmod(dir.path.c_str(), 0755);
  // Only root can chown, so the owner check runs only as root, asking for uid 0 as the expected
  // owner.
  if (me == 0) {
    chown(dir.path.c_str(), 65534, 65534);
    EXPECT_NE(ov::machineSettingsProblem(dir.path, 0).find("not owned by root"), std::string::npos);
  }
}

// Builds one X authority entry: a leading two-byte value, then host, display number, auth name and
// data, each preceded by its length in two bytes with the high byte first. For "cookie7" the
// prefix is 0x00 0x07.
std::string xauthEntry(const std::string& number, const std::string& name, const std::string& data) {
  auto field = [](const std::string& s) {
    return std::string{static_cast<char>(s.size() >> 8), static_cast<char>(s.size() & 0xff)} + s;
  };
  return std::string("\x01\x00", 2) + field("host") + field(number) + field(name) + field(data);
}

TEST(XAuthority, TheCookieOfTheSessionsDisplayFromAFileOfItsUser) {
  TempDir dir;
  std::ofstream(dir.file("auth"), std::ios::binary)
      << xauthEntry("3", "MIT-MAGIC-COOKIE-1", "other") << xauthEntry("7", "MIT-MAGIC-COOKIE-1", "cookie7");
  // Display ":7" picks the entry numbered 7 and skips the one for 3. The screen suffix in ":7.0"
  // finds the same entry.
  auto c = readXCookie(dir.file("auth"), ":7", getuid());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->data, "cookie7");
  EXPECT_EQ(readXCookie(dir.file("auth"), ":7.0", getuid())->data, "cookie7");
  EXPECT_FALSE(readXCookie(dir.file("auth"), ":5", getuid()));
  // A relative path is refused, and a symbolic link is not followed even when it points to a good
  // file.
  EXPECT_FALSE(readXCookie("relative/auth", ":7", getuid()));
  fs::create_symlink(dir.file("auth"), dir.file("link"));
  EXPECT_FALSE(readXCookie(dir.file("link"), ":7", getuid()));  // not followed
  // Only root can give the file another owner; a caller that expects uid 1234 then gets nothing.
  if (getuid() == 0) {
    chown(dir.file("auth").c_str(), 65534, 65534);
    EXPECT_FALSE(readXCookie(dir.file("auth"), ":7", 1234));  // another user's file
  }
}

// The two variables set in the test's own environment must not reach the result, since the
// expected list is exact and in order.
TEST(ClientLauncher, TheEnvironmentIsBuiltNotInherited) {
  setenv("OV_REGISTRY_DIR", "/tmp/evil", 1);
  setenv("LD_PRELOAD", "/tmp/evil.so", 1);
  SessionInfo s;
  s.id = "c7";
  s.uid = 1001;
  s.user = "customer";
  s.seat = "seat0";
  s.display = ":0";
  // XAUTHORITY in the result is the second of these launcher values.
  const auto env = clientEnvironment(s, {"/usr/lib/orvane/ovclient", "/run/user/1001/xauth", {}}, "/home/customer");
  const std::vector<std::string> expected{"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=/home/customer", "USER=customer",
                                          "LOGNAME=customer", "DISPLAY=:0", "XDG_RUNTIME_DIR=/run/user/1001",
                                          "XDG_SESSION_ID=c7", "XDG_SEAT=seat0", "XDG_SESSION_TYPE=x11",
                                          "LANG=C.UTF-8", "OV_GUARD_FD=3", "XAUTHORITY=/run/user/1001/xauth"};
  EXPECT_EQ(env, expected);
  // Cleared so that the variables do not carry into later tests in the same process.
  unsetenv("OV_REGISTRY_DIR");
  unsetenv("LD_PRELOAD");
}

}  // namespace
}  // namespace ov::guard
