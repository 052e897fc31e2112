// ovreg with a registry of its own in a temporary directory.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/fake/fake_system.h"
#include "platform/posix/sqlite_registry.h"
#include "registry/temp_dir.h"

namespace ov {
namespace {

// The short root spelling. Query output always writes the long form in kLongKey.
const std::string kKey = "HKLM\\SOFTWARE\\OrvaneSoft\\Orvane\\2003\\NetConfig";
const std::string kLongKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\OrvaneSoft\\Orvane\\2003\\NetConfig";

// exitCode stays -1 when the child did not exit normally, for example when it was killed by a
// signal.
struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

// Reads until end of file, which comes only after every write end of the pipe is closed, then
// closes the read end.
std::string drain(int fd) {
  std::string s;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return s;
}

class Ovreg : public ::testing::Test {
 protected:
  // Runs ovreg with these arguments; `input` is what the user types.
  Outcome ovreg(std::vector<std::string> args, const std::string& input = "") {
    int in[2], out[2], err[2];
    // pipe() returns 0 or -1, so the OR is zero only if all three pipes were created.
    EXPECT_EQ(::pipe(in) | ::pipe(out) | ::pipe(err), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0), ::dup2(out[1], 1), ::dup2(err[1], 2);
      // The child closes every original pipe end after the dup2 calls. If it kept in[1], its own
      // stdin would never reach end of file, and ovreg would wait forever for more typed input.
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
      ::setenv("OV_REGISTRY_DIR", dir_.path.c_str(), 1);
      ::setenv("OV_PASSWORD_FILE", (dir_.path + "/security-password").c_str(), 1);
      ::setenv("OV_HOME_TEMPLATE", (dir_.path + "/home-template").c_str(), 1);
      // argv[0] is the program path, followed by the test's arguments.
      std::vector<char*> argv{const_cast<char*>(OVREG_PATH)};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(OVREG_PATH, argv.data());
      ::_exit(127);
    }
    ::close(in[0]), ::close(out[1]), ::close(err[1]);
    (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    // By now the input has been written and in[1] closed, so ovreg sees end of file right after
    // the typed text.
    Outcome r;
    r.out = drain(out[0]);  // small outputs: the pipes do not fill up
    r.err = drain(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WEXITSTATUS is read only for a normal exit.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }

  void ok(std::vector<std::string> args) {
    Outcome r = ovreg(args);
    // The assertion ends only this helper, so the calling test goes on to its reads.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "The operation completed successfully.\n");
  }

  // What the program itself reads from the same files.
  RegStatus read(RegRoot root, const std::string& path, const std::string& name, RegValue* v) {
    fake::FakeLog log;
    // A new SqliteRegistry is opened on each call, so the read shows what is on disk and not any
    // cached state.
    SqliteRegistry reg(dir_.path, log);
    return reg.queryValue(root, path, name, v);
  }

  // Each test gets its own directory, so registry files, the password file and the home template
  // never carry over between tests.
  testing::TempDir dir_;
};

TEST_F(Ovreg, AddedValuesOfEachTypeReadBackAsTheProgramAndRegExeShowThem) {
  struct Case {
    std::vector<std::string> typeAndData;
    RegValue stored;
    std::string shown;
  };
  // With no /t the type is REG_SZ, with no /d the data is empty, and the type name may be
  // lowercase. A DWORD given as 9678 or 0x25CE is shown as 0x25ce, and 4294967295 is the largest
  // DWORD. Binary data is read as hex pairs and shown in uppercase.
  const Case cases[] = {
      {{"/t", "REG_SZ", "/d", "127.0.0.1"}, RegValue::text("127.0.0.1"), "REG_SZ    127.0.0.1"},
      {{"/d", "two words"}, RegValue::text("two words"), "REG_SZ    two words"},
      {{"/t", "reg_sz"}, RegValue::text(""), "REG_SZ    "},
      {{"/t", "REG_DWORD", "/d", "9678"}, RegValue::dword(9678), "REG_DWORD    0x25ce"},
      {{"/t", "REG_DWORD", "/d", "0x25CE"}, RegValue::dword(9678), "REG_DWORD    0x25ce"},
      {{"/t", "REG_DWORD", "/d", "4294967295"}, RegValue::dword(0xFFFFFFFFu), "REG_DWORD    0xffffffff"},
      {{"/t", "REG_BINARY", "/d", "0aff00"}, RegValue::binary(std::string("\x0A\xFF\x00", 3)),
       "REG_BINARY    0AFF00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    std::vector<std::string> args{"add", kKey, "/v", "Server"};
    args.insert(args.end(), c.typeAndData.begin(), c.typeAndData.end());
    // /f lets each case overwrite the same "Server" value without a prompt.
    args.push_back("/f");
    ok(args);
    RegValue v;
    // The lookup uses "server" and the query uses "SERVER", yet both find the value added as
    // "Server", and the query shows the name as it was added.
    ASSERT_EQ(read(RegRoot::LocalMachine, "SOFTWARE\\OrvaneSoft\\Orvane\\2003\\NetConfig", "server", &v),
              RegStatus::Ok);
    EXPECT_EQ(v, c.stored);
    Outcome q = ovreg({"query", kKey, "/v", "SERVER"});
    EXPECT_EQ(q.exitCode, 0);
    EXPECT_EQ(q.out, "\n" + kLongKey + "\n    Server    " + c.shown + "\n\n");
  }
}

TEST_F(Ovreg, QueryListsValuesThenSubkeysUnderEitherRootName) {
  // Creates a subkey with no values, so the query below has a subkey to list after the values.
  ok({"add", "HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\OVLang\\LangWords"});
  ok({"add", "HKCU\\Software\\VB and VBA Program Settings\\OVLang", "/v", "a", "/d", "x", "/f"});
  ok({"add", "HKCU\\Software\\VB and VBA Program Settings\\OVLang", "/ve", "/d", "dflt", "/f"});
  Outcome q = ovreg({"query", "hkcu\\Software\\VB and VBA Program Settings\\OVLang"});
  ASSERT_EQ(q.exitCode, 0) << q.err;
  const std::string key = "HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\OVLang";
  // The default value is listed as (Default) before the named values, and the subkeys come after a
  // blank line. The lowercase root "hkcu" was accepted.
  EXPECT_EQ(q.out, "\n" + key + "\n    (Default)    REG_SZ    dflt\n    a    REG_SZ    x\n\n" + key +
                       "\\LangWords\n");
  // The machine hive is a separate file.
  EXPECT_EQ(ovreg({"query", "HKLM\\Software\\VB and VBA Program Settings"}).exitCode, 1);
}

TEST_F(Ovreg, AnExistingValueIsOverwrittenOnlyWhenTheUserAgrees) {
  ok({"add", kKey, "/v", "Port", "/d", "9678", "/f"});
  // Without /f ovreg asks before overwriting, and the answer "no" leaves the old text "9678" in
  // place.
  Outcome no = ovreg({"add", kKey, "/v", "Port", "/d", "1"}, "no\n");
  EXPECT_EQ(no.exitCode, 1);
  RegValue v;
  ASSERT_EQ(read(RegRoot::LocalMachine, "SOFTWARE\\OrvaneSoft\\Orvane\\2003\\NetConfig", "Port", &v),
            RegStatus::Ok);
  EXPECT_EQ(v.data, "9678");
  EXPECT_EQ(ovreg({"add", kKey, "/v", "Port", "/d", "2"}, "yes\n").exitCode, 0);
  ASSERT_EQ(read(RegRoot::LocalMachine, "SOFTWARE\\OrvaneSoft\\Orvane\\2003\\NetConfig", "Port", &v),
            RegStatus::Ok);
  EXPECT_EQ(v.data, "2");
}

TEST_F(Ovreg, DeleteRemovesAValueOrAWholeKey) {
  // A nested key, so the later key delete must remove a whole subtree.
  ok({"add", kKey + "\\Deep\\Deeper", "/v", "x", "/d", "1", "/f"});
  ok({"add", kKey, "/v", "Server", "/d", "10.0.0.1", "/f"});
  ok({"add", kKey, "/v", "Port", "/d", "9678", "/f"});
  // Value names are matched without regard to case, so "server" removes "Server" and leaves
  // "Port".
  ok({"delete", kKey, "/v", "server", "/f"});
  Outcome gone = ovreg({"query", kKey, "/v", "Server"});
  EXPECT_EQ(gone.exitCode, 1);
  EXPECT_NE(gone.err.find("unable to find"), std::string::npos) << gone.err;
  EXPECT_EQ(ovreg({"query", kKey, "/v", "Port"}).exitCode, 0);
  // Without /f nothing happens unless the user says yes.
  EXPECT_EQ(ovreg({"delete", "HKLM\\SOFTWARE\\OrvaneSoft"}, "\n").exitCode, 1);
  EXPECT_EQ(ovreg({"query", kKey}).exitCode, 0);
  ok({"delete", "HKLM\\SOFTWARE\\OrvaneSoft", "/f"});
  EXPECT_EQ(ovreg({"query", kKey}).exitCode, 1);
  // Only the named key and its subtree go; the parent HKLM\SOFTWARE survives.
  EXPECT_EQ(ovreg({"query", "HKLM\\SOFTWARE"}).exitCode, 0);
  EXPECT_EQ(ovreg({"delete", kKey, "/f"}).exitCode, 1);
}

TEST_F(Ovreg, BadInputGetsAMessageAndExitCodeOne) {
  // Cases include an empty command line, an unknown root, a key with no path, an unsupported type,
  // and DWORD data that is not a number, is negative, is 4294967296 (one above the largest DWORD)
  // or is a bare "0x". Binary data with an odd digit count or a non-hex digit fails, as do both /v
  // and /ve together and an option the command does not take.
  const std::vector<std::string> cases[] = {
      {},
      {"copy", kKey},
      {"add"},
      {"add", "HKXX\\SOFTWARE\\X", "/f"},
      {"query", "SOFTWARE\\OrvaneSoft"},
      {"add", "HKLM", "/v", "x", "/f"},
      {"add", kKey, "/v", "x", "/t", "REG_MULTI_SZ", "/d", "a", "/f"},
      {"add", kKey, "/v", "x", "/t", "REG_DWORD", "/d", "abc", "/f"},
      {"add", kKey, "/v", "x", "/t", "REG_DWORD", "/d", "4294967296", "/f"},
      {"add", kKey, "/v", "x", "/t", "REG_DWORD", "/d", "-1", "/f"},
      {"add", kKey, "/v", "x", "/t", "REG_DWORD", "/d", "0x", "/f"},
      {"add", kKey, "/v", "x", "/t", "REG_BINARY", "/d", "0AF", "/f"},
      {"add", kKey, "/v", "x", "/t", "REG_BINARY", "/d", "0G", "/f"},
      {"add", kKey, "/v"},
      {"add", kKey, "/d", "no value name", "/f"},
      {"add", kKey, "/v", "x", "/ve", "/f"},
      {"add", kKey, "/bogus"},
      {"query", kKey, "/f"},
  };
  for (const auto& args : cases) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    SCOPED_TRACE(line);
    Outcome r = ovreg(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("ERROR:"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("completed successfully"), std::string::npos);
  }
  // Nothing was written on the way.
  EXPECT_EQ(ovreg({"query", "HKLM\\SOFTWARE"}).exitCode, 1);
  EXPECT_EQ(ovreg({"/?"}).exitCode, 0);
}

TEST_F(Ovreg, TheSecurityPasswordIsNeverWrittenInClearOnlySetAsAHash) {
  // The value name is refused whatever its case, and the error points to the password command.
  for (const std::string name : {"window", "WINDOW"}) {
    const Outcome r = ovreg({"add", kKey, "/v", name, "/d", "s3cret", "/f"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("ovreg password set"), std::string::npos) << r.err;
  }
  EXPECT_EQ(ovreg({"query", kKey, "/v", "window"}).exitCode, 1);  // nothing was written

  // The two typed lines differ, so nothing is set.
  EXPECT_EQ(ovreg({"password", "set"}, "one\ntwo\n").exitCode, 1);  // the two differ
  const Outcome set = ovreg({"password", "set"}, "s3cret\ns3cret\n");
  EXPECT_EQ(set.exitCode, 0) << set.err;
  std::string hash;
  {
    FILE* f = std::fopen((dir_.path + "/security-password").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[256] = {};
    // The hash is expected on the first line of the file.
    hash = std::fgets(buf, sizeof buf, f) ? buf : "";
    std::fclose(f);
  }
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(hash.find("s3cret"), std::string::npos);
}

TEST_F(Ovreg, TheHomeTemplateNeedsACustomerAccountThatIsNotRoot) {
  // Skipped unless the test runs as root, because only root saves the template.
  if (::geteuid() != 0) GTEST_SKIP() << "only root saves the template";
  const Outcome none = ovreg({"home", "save"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("/v CustomerAccount"), std::string::npos) << none.err;
  // Both root and an account that does not exist are refused.
  for (const char* account : {"root", "no-such-account-ov"}) {
    ASSERT_EQ(ovreg({"add", kKey, "/v", "CustomerAccount", "/d", account, "/f"}).exitCode, 0);
    const Outcome refused = ovreg({"home", "save"});
    EXPECT_EQ(refused.exitCode, 1) << account;
    EXPECT_NE(refused.err.find("cannot be used"), std::string::npos) << refused.err;
  }
  // No refused attempt left a template file behind.
  EXPECT_NE(::access((dir_.path + "/home-template").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace ov
