// The customer account's home made equal to its template, on temporary
// trees: what a customer may leave behind is removed or given back, links
// they planted are never followed, and files elsewhere stay as they are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "guard/customer_sessions.h"
#include "guard/home_template.h"

namespace ov::guard {
namespace {

namespace fs = std::filesystem;

class Lines : public Log {
 public:
  void write(const std::string& where, const std::string& what) override { lines.push_back(where + ": " + what); }
  std::vector<std::string> lines;
};

struct TempDir {
  TempDir() {
    char pattern[] = "/tmp/ov-home-test-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string path;
};

void put(const std::string& file, const std::string& text, mode_t mode = 0644) {
  fs::create_directories(fs::path(file).parent_path());
  { std::ofstream(file, std::ios::binary | std::ios::trunc) << text; }
  chmod(file.c_str(), mode);
}

std::string contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry below a folder: its type, mode, owner, and its bytes or the
// link's target; the top folder's own mode and owner under "".
std::map<std::string, std::string> describe(const std::string& root) {
  std::map<std::string, std::string> out;
  auto one = [&](const fs::path& p, const std::string& key) {
    struct stat st {};
    lstat(p.c_str(), &st);
    std::string d = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
    if (S_ISREG(st.st_mode)) d += " " + contents(p);
    if (S_ISLNK(st.st_mode)) d += " -> " + fs::read_symlink(p).string();
    out[key] = d;
  };
  one(root, "");
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    one(it->path(), fs::relative(it->path(), root).string());
  return out;
}

struct Trees {
  TempDir dir;
  std::string templ = dir.path + "/template";
  std::string home = dir.path + "/home";
  std::string outside = dir.path + "/outside";  // stands for /etc and the rest of the system
  Lines log;

  Trees() {
    // The home as staff prepared it.
    put(home + "/.bashrc", "alias ll='ls -l'\n");
    put(home + "/.config/autostart/panel.desktop", "[Desktop Entry]\nExec=panel\n");
    put(home + "/bin/tool", "#!/bin/sh\necho hi\n", 0755);
    put(home + "/Documents/welcome.txt", "Welcome to the café\n", 0600);
    fs::create_directories(home + "/Downloads");
    fs::create_directory_symlink("Documents", home + "/Docs");
    chmod(home.c_str(), 0750);
    put(outside + "/passwd", "root:x:0:0\n");
    put(outside + "/own-file", "the customer's file elsewhere\n");
  }
  HomeTemplate tmpl() { return HomeTemplate(templ, log); }
};

TEST(HomeTemplate, SavedCopyIsRootsAloneAndEqualsTheHome) {
  Trees t;
  ASSERT_TRUE(t.tmpl().save(t.home));
  struct stat st {};
  ASSERT_EQ(stat(t.templ.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(describe(t.templ + "/home"), describe(t.home));
  // Saved again after a change: the earlier template is replaced, not merged.
  fs::remove(t.home + "/.bashrc");
  put(t.home + "/notes.txt", "new");
  ASSERT_TRUE(t.tmpl().save(t.home));
  EXPECT_EQ(describe(t.templ + "/home"), describe(t.home));
  EXPECT_FALSE(fs::exists(t.templ + "/home.new"));
}

TEST(HomeTemplate, WhatTheCustomerLeftIsUndoneAndNothingOutsideIsTouched) {
  Trees t;
  ASSERT_TRUE(t.tmpl().save(t.home));
  const auto before = describe(t.home);
  const auto outsideBefore = describe(t.outside);
  const std::string h = t.home;

  // What a customer does during a session.
  put(h + "/Downloads/statement.pdf", "bank");                                  // a file added
  put(h + "/.mozilla/firefox/x.default/cookies.sqlite", "session=1");           // a browser profile
  put(h + "/.config/autostart/evil.desktop", "[Desktop Entry]\nExec=keylog\n");  // an autostart entry
  put(h + "/.bashrc", "evil\n");                                                 // a changed file
  chmod((h + "/bin/tool").c_str(), 0777);                                         // a changed mode
  fs::remove(h + "/Documents/welcome.txt");                                      // a removed file
  fs::remove_all(h + "/Documents");
  fs::create_directory_symlink(t.outside, h + "/Documents");  // a folder swapped for a link outside
  fs::create_directory_symlink(t.outside, h + "/etc");        // a link planted to outside
  fs::remove(h + "/Docs");
  fs::create_directory(h + "/Docs");  // a link swapped for a folder
  put(h + "/Docs/inside", "x");
  fs::remove(h + "/.config/autostart/panel.desktop");
  fs::create_hard_link(t.outside + "/own-file", h + "/.config/autostart/panel.desktop");  // a hard link out
  mkfifo((h + "/pipe").c_str(), 0600);
  chmod(h.c_str(), 0777);

  const MirrorResult r = t.tmpl().restore(h);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(describe(h), before);
  EXPECT_EQ(describe(t.outside), outsideBefore);
  EXPECT_EQ(contents(t.outside + "/own-file"), "the customer's file elsewhere\n");

  // Once equal, a second pass changes nothing: no file is written again.
  struct stat st {};
  stat((h + "/.bashrc").c_str(), &st);
  const MirrorResult again = t.tmpl().restore(h);
  EXPECT_EQ(again.copied + again.removed + again.failed, 0);
  struct stat st2 {};
  stat((h + "/.bashrc").c_str(), &st2);
  EXPECT_EQ(st.st_ino, st2.st_ino);
}

TEST(HomeTemplate, OwnersAreThoseOfTheTemplate) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  Trees t;
  const uid_t customer = 61001;
  for (auto it = fs::recursive_directory_iterator(t.home); it != fs::recursive_directory_iterator(); ++it)
    lchown(it->path().c_str(), customer, customer);
  lchown(t.home.c_str(), customer, customer);
  ASSERT_TRUE(t.tmpl().save(t.home));
  const auto before = describe(t.home);
  lchown((t.home + "/.bashrc").c_str(), 0, 0);
  lchown((t.home + "/Docs").c_str(), 0, 0);
  put(t.home + "/Downloads/added-by-root", "x");
  EXPECT_TRUE(t.tmpl().restore(t.home).ok());
  EXPECT_EQ(describe(t.home), before);
}

TEST(HomeTemplate, NoTemplateOrOneOthersMayChangeLeavesTheHomeAsItIs) {
  Trees t;
  put(t.home + "/Downloads/kept", "x");
  EXPECT_FALSE(t.tmpl().exists());
  EXPECT_FALSE(t.tmpl().restore(t.home).ok());
  ASSERT_TRUE(t.tmpl().save(t.home));
  if (geteuid() == 0) {
    chmod(t.templ.c_str(), 0777);  // someone could have swapped its contents
    EXPECT_FALSE(t.tmpl().exists());
    put(t.home + "/Downloads/more", "y");
    EXPECT_FALSE(t.tmpl().restore(t.home).ok());
    EXPECT_TRUE(fs::exists(t.home + "/Downloads/more"));
  }
}

TEST(CustomerSessions, OnlyTheFirstLockAfterACustomerSessionEndsTheDesktopSession) {
  struct Case {
    std::vector<int> states;
    std::vector<bool> ends;
  };
  const std::vector<Case> cases{
      {{0, 0, 2, -1}, {false, false, false, false}},        // never a customer session
      {{-1, 0, 1, 1, 0, 0}, {false, false, false, false, true, false}},
      {{1, -1, 1, 2, 1, 13}, {false, false, false, false, false, false}},  // drops and lock states end nothing
      {{1, -1, 0}, {false, false, true}},                    // a drop, then the session's end
      {{1, 6, 10, 0}, {false, false, false, true}},
  };
  for (const auto& c : cases) {
    CustomerSessions sessions;
    for (std::size_t i = 0; i < c.states.size(); ++i)
      EXPECT_EQ(sessions.report("c1", c.states[i]), c.ends[i]) << "state " << c.states[i] << " at " << i;
  }
  // Per desktop session: another session's customer does not count.
  CustomerSessions sessions;
  sessions.report("c1", 1);
  EXPECT_FALSE(sessions.report("c2", 0));
  EXPECT_TRUE(sessions.hadCustomer("c1"));
  sessions.forget("c1");
  EXPECT_FALSE(sessions.report("c1", 0));
}

TEST(CustomerAccount, RootUnknownAndEmptyNamesAreNoCustomerAccount) {
  Lines log;
  EXPECT_FALSE(customerAccount("", log));
  EXPECT_FALSE(customerAccount("root", log));
  EXPECT_FALSE(customerAccount("no-such-user-ov", log));
  EXPECT_EQ(log.lines.size(), 2u);
}

}  // namespace
}  // namespace ov::guard
