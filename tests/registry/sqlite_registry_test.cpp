// What only the SQLite files add: persistence, surviving a killed writer,
// damaged files and a hive this user may not write.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/fake/fake_system.h"
#include "platform/posix/sqlite_registry.h"
#include "temp_dir.h"

namespace ov {
namespace {

constexpr RegRoot HKLM = RegRoot::LocalMachine;
constexpr RegRoot HKCU = RegRoot::CurrentUser;
// A deep HKLM path shared by seed and the damage tests; its value Server is what they look for.
const char* const kNetConfig = "SOFTWARE\\OrvaneSoft\\Orvane\\2003\\NetConfig";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void seed(const std::string& dir) {
  fake::FakeLog log;
  SqliteRegistry reg(dir, log);
  ASSERT_EQ(reg.createKey(HKLM, kNetConfig, nullptr), RegStatus::Ok);
  ASSERT_EQ(reg.setValue(HKLM, kNetConfig, "Server", RegValue::text("10.0.0.5")), RegStatus::Ok);
  ASSERT_TRUE(log.lines.empty());
}

// An unset and an empty OV_REGISTRY_DIR both give the built-in default, and any other value is
// used verbatim. The variable is unset at the end for later tests.
TEST(SqliteRegistry, DirectoryComesFromTheEnvironmentOrTheDefault) {
  ::unsetenv("OV_REGISTRY_DIR");
  EXPECT_EQ(SqliteRegistry::directoryFromEnvironment(), "/var/lib/orvane/registry");
  ::setenv("OV_REGISTRY_DIR", "", 1);
  EXPECT_EQ(SqliteRegistry::directoryFromEnvironment(), "/var/lib/orvane/registry");
  ::setenv("OV_REGISTRY_DIR", "/srv/reg", 1);
  EXPECT_EQ(SqliteRegistry::directoryFromEnvironment(), "/srv/reg");
  ::unsetenv("OV_REGISTRY_DIR");
}

TEST(SqliteRegistry, WritesSurviveReopeningOneFilePerHive) {
  testing::TempDir dir;
  seed(dir.path + "/sub/dir");  // the directory is made on first use
  fake::FakeLog log;
  SqliteRegistry reg(dir.path + "/sub/dir", log);
  RegValue v;
  // Looked up in lower case, so matching that ignores case still holds after a reopen.
  ASSERT_EQ(reg.queryValue(HKLM, "software\\orvanesoft\\orvane\\2003\\netconfig", "server", &v), RegStatus::Ok);
  EXPECT_EQ(v, RegValue::text("10.0.0.5"));
  std::vector<std::string> keys;
  ASSERT_EQ(reg.listSubkeys(HKLM, "SOFTWARE\\OrvaneSoft\\Orvane\\2003", &keys), RegStatus::Ok);
  EXPECT_EQ(keys, std::vector<std::string>{"NetConfig"});
  EXPECT_TRUE(std::filesystem::exists(dir.path + "/sub/dir/HKLM.db"));
  // Nothing was written to HKCU, so the same path is missing there.
  EXPECT_EQ(reg.openKey(HKCU, kNetConfig, false), RegStatus::NotFound);
  EXPECT_TRUE(log.lines.empty());
}

// A writer killed at an arbitrary point: every write it saw return is there.
TEST(SqliteRegistry, AWriterKilledMidWayLosesNoReturnedWrite) {
  testing::TempDir dir;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    fake::FakeLog log;
    SqliteRegistry reg(dir.path, log);
    // A number goes on the pipe only after setValue returned Ok, so each number the parent reads
    // is an acknowledged write. Exit codes 2 to 4 name the step that failed.
    for (std::uint32_t i = 0; i < 100000; ++i) {
      std::string key = "Crash\\K" + std::to_string(i % 7);
      if (reg.createKey(HKLM, key, nullptr) != RegStatus::Ok) ::_exit(2);
      // i % 7 spreads the writes over K0 to K6: for i = 9, value v9 holds 9 under Crash\K2.
      if (reg.setValue(HKLM, key, "v" + std::to_string(i), RegValue::dword(i)) != RegStatus::Ok) ::_exit(3);
      if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(4);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent closed its write end above, so once the child dies the drain loop below reaches end
  // of file.
  std::set<std::uint32_t> reported;
  std::uint32_t i;
  while (reported.size() < 40 && ::read(fds[0], &i, sizeof i) == sizeof i) reported.insert(i);
  ::kill(child, SIGKILL);
  while (::read(fds[0], &i, sizeof i) == sizeof i) reported.insert(i);  // written before it died
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that exited on its own was never interrupted mid-write, and the test would then prove
  // nothing.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with " << WEXITSTATUS(status);
  ASSERT_GE(reported.size(), 40u);

  fake::FakeLog log;
  SqliteRegistry reg(dir.path, log);
  for (std::uint32_t n : reported) {
    RegValue v;
    ASSERT_EQ(reg.queryValue(HKLM, "Crash\\K" + std::to_string(n % 7), "v" + std::to_string(n), &v),
              RegStatus::Ok) << n;
    EXPECT_EQ(v.asDword(), n);
  }
  EXPECT_TRUE(reg.writable(HKLM));
  EXPECT_EQ(reg.setValue(HKLM, "Crash\\K0", "after", RegValue::text("ok")), RegStatus::Ok);
  // front() is evaluated only when the expectation fails, that is, when lines is not empty.
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

// Grows a real HKLM.db in scratch with thirty 4000-byte values so that it spans many pages, then
// returns its first half as a truncated file. The filler writes are not checked.
std::string halfOfARealRegistry(const std::string& scratch) {
  seed(scratch);
  {
    fake::FakeLog log;
    SqliteRegistry reg(scratch, log);
    for (int i = 0; i < 30; ++i)
      reg.setValue(HKLM, kNetConfig, "filler" + std::to_string(i), RegValue::text(std::string(4000, 'x')));
  }
  std::string bytes = readFile(scratch + "/HKLM.db");
  return bytes.substr(0, bytes.size() / 2);
}

TEST(SqliteRegistry, ADamagedFileReadsAsEmptyIsLoggedAndIsNeverOverwritten) {
  testing::TempDir scratch;
  std::string withBadPages = halfOfARealRegistry(scratch.path);
  // Puts 4096 bytes of 0x5A in the middle of the truncated copy, making a damaged region inside
  // otherwise valid data.
  withBadPages.replace(withBadPages.size() / 2, 4096, std::string(4096, '\x5A'));
  const std::pair<const char*, std::string> cases[] = {
      {"not a database", std::string(3000, 'g')},
      {"cut short", halfOfARealRegistry(scratch.path + "/b")},
      {"pages overwritten", withBadPages},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    testing::TempDir dir;
    writeFile(dir.file("HKLM.db"), bytes);
    fake::FakeLog log;
    {
      // Scoped so the registry closes before the log and the file are checked.
      SqliteRegistry reg(dir.path, log);
      RegValue v;
      EXPECT_EQ(reg.queryValue(HKLM, kNetConfig, "Server", &v), RegStatus::NotFound);
      EXPECT_EQ(reg.openKey(HKLM, kNetConfig, false), RegStatus::NotFound);
      std::vector<std::string> keys;
      // The damaged hive reads as an empty one whose root still lists.
      EXPECT_EQ(reg.listSubkeys(HKLM, "", &keys), RegStatus::Ok);
      EXPECT_TRUE(keys.empty());
      // Writes fail with IoError rather than replacing the file.
      EXPECT_EQ(reg.createKey(HKLM, kNetConfig, nullptr), RegStatus::IoError);
      EXPECT_FALSE(reg.writable(HKLM));
      // The other hive is not affected.
      EXPECT_EQ(reg.createKey(HKCU, "Software", nullptr), RegStatus::Ok);
    }
    // All these calls log the damage once, and that entry names the file.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("HKLM.db"), std::string::npos) << log.lines[0];
    EXPECT_EQ(readFile(dir.file("HKLM.db")), bytes);
  }
}

// Runs `body` in a child that has become the unprivileged user nobody;
// returns what it reported ("" when every check passed).
template <typename Body>
std::string asNobody(Body body) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  pid_t child = ::fork();
  // The child sends body's result over the pipe. _exit then ends it without running atexit
  // handlers or the static destructors of the copied test process.
  if (child == 0) {
    ::close(fds[0]);
    std::string failure;
    // Groups are dropped before the user id, because once the user id is gone the process may no
    // longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
      failure = "cannot drop privileges";
    else
      failure = body();
    (void)!::write(fds[1], failure.data(), failure.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal is reported as crashed; otherwise the text it wrote, empty on
  // success, is the result.
  if (!WIFEXITED(status)) return "the child crashed";
  return out;
}

TEST(SqliteRegistry, AHiveThisUserCannotWriteIsReadOnly) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to become another user";
  testing::TempDir dir;
  ::chmod(dir.path.c_str(), 0755);
  // The directory was set to 0755 just before, so the other user may read the seeded file but not
  // create files beside it.
  seed(dir.path);
  const std::string before = readFile(dir.file("HKLM.db"));

  std::string failure = asNobody([&]() -> std::string {
    fake::FakeLog log;
    SqliteRegistry reg(dir.path, log);
    RegValue v;
    if (reg.queryValue(HKLM, kNetConfig, "Server", &v) != RegStatus::Ok || v.data != "10.0.0.5")
      return "cannot read HKLM";
    if (reg.writable(HKLM)) return "HKLM claims to be writable";
    // Each write path, opening for write included, must report AccessDenied.
    if (reg.openKey(HKLM, kNetConfig, true) != RegStatus::AccessDenied) return "open for writing";
    if (reg.setValue(HKLM, kNetConfig, "Server", RegValue::text("evil")) != RegStatus::AccessDenied)
      return "setValue";
    if (reg.createKey(HKLM, "SOFTWARE\\New", nullptr) != RegStatus::AccessDenied) return "createKey";
    if (reg.deleteValue(HKLM, kNetConfig, "Server") != RegStatus::AccessDenied) return "deleteValue";
    if (reg.deleteKey(HKLM, kNetConfig) != RegStatus::AccessDenied) return "deleteKey";
    // The user hive has no file yet and cannot get one in this directory.
    if (reg.openKey(HKCU, "Software", false) != RegStatus::NotFound) return "HKCU read";
    if (reg.createKey(HKCU, "Software", nullptr) != RegStatus::AccessDenied) return "HKCU write";
    return "";
  });
  EXPECT_EQ(failure, "");
  // No write from the child reached the file.
  EXPECT_EQ(readFile(dir.file("HKLM.db")), before);
}

// Two programs (the client and ovreg) opening a hive file that does not exist
// yet, at the same moment: both create it, and both writes land.
TEST(SqliteRegistry, TwoProgramsCreatingTheSameFreshFileBothSucceed) {
  for (int round = 0; round < 8; ++round) {
    testing::TempDir dir;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
      children[c] = ::fork();
      ASSERT_GE(children[c], 0);
      if (children[c] == 0) {
        ::close(go[1]);
        char byte;
        // Each child blocks here until the parent writes; exit codes 5, 2 and 3 mark a failed
        // read, createKey and setValue.
        if (::read(go[0], &byte, 1) != 1) ::_exit(5);
        fake::FakeLog log;
        SqliteRegistry reg(dir.path, log);
        const std::string key = "Software\\Writer" + std::to_string(c);
        if (reg.createKey(HKCU, key, nullptr) != RegStatus::Ok) ::_exit(2);
        if (reg.setValue(HKCU, key, "v", RegValue::text("x")) != RegStatus::Ok) ::_exit(3);
        ::_exit(0);
      }
    }
    ::close(go[0]);
    // One byte per child: each blocked read takes one, so both children leave the wait together.
    ASSERT_EQ(::write(go[1], "gg", 2), 2);  // both start together
    ::close(go[1]);
    for (pid_t child : children) {
      int status = 0;
      ::waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    fake::FakeLog log;
    SqliteRegistry reg(dir.path, log);
    for (int c = 0; c < 2; ++c) {
      RegValue v;
      // A fresh registry must see both writers' keys, so neither creation of the file lost the
      // other's write.
      EXPECT_EQ(reg.queryValue(HKCU, "Software\\Writer" + std::to_string(c), "v", &v), RegStatus::Ok);
    }
  }
}

}  // namespace
}  // namespace ov

