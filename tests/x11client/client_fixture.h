#pragma once
// The real client program on the test display, driven by a loopback café
// server, with the desktop watched from a connection of the test's own.
#include "../support/spawn.h"
#include "../support/x_keys.h"
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/composite.h>
#include <xcb/xtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/sqlite_registry.h"
#include "platform/x11/x11_window_system.h"
#include "x11client/cafe_loopback.h"

extern char** environ;

namespace ov::test {

namespace fs = std::filesystem;

// A program started by the test; its standard output is read line by line
// without blocking. Killed when the object goes.
class Program {
 public:
  Program(std::vector<std::string> argv, std::vector<std::string> env = {}, const std::string& logFile = {}) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (logFile.empty()) {
      posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    } else {
      posix_spawn_file_actions_addopen(&fa, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      posix_spawn_file_actions_addopen(&fa, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    }
    pid_ = testsupport::spawnProgram(argv, testsupport::environmentWith(env), &fa);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    out_ = out[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~Program() {
    if (running()) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  // Still running; reaps it when it has ended.
  bool running() {
    if (pid_ <= 0 || ended_) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return !ended_;
  }
  int status() const { return status_; }
  bool killedBySignal() const { return ended_ && WIFSIGNALED(status_); }
  bool exitedNormally() const { return ended_ && WIFEXITED(status_); }
  // Complete output lines so far.
  const std::vector<std::string>& lines() {
    char buf[4096];
    ssize_t n;
    while (out_ >= 0 && (n = ::read(out_, buf, sizeof buf)) > 0) partial_.append(buf, static_cast<std::size_t>(n));
    for (std::size_t nl; (nl = partial_.find('\n')) != std::string::npos; partial_.erase(0, nl + 1))
      lines_.push_back(partial_.substr(0, nl));
    return lines_;
  }

 private:
  pid_t pid_ = 0;
  int out_ = -1, status_ = 0;
  bool ended_ = false;
  std::string partial_;
  std::vector<std::string> lines_;
};

// Another program's window (tests/x11client/foreign_window.cpp).
class ForeignWindow {
 public:
  explicit ForeignWindow(std::vector<std::string> args, const std::string& exe = OV_FOREIGN_WINDOW) {
    args.insert(args.begin(), exe);
    program = std::make_unique<Program>(args);
  }
  // The window id, once the program has printed it (0 before).
  xcb_window_t window() {
    for (const auto& l : program->lines())
      if (l.rfind("window ", 0) == 0) return static_cast<xcb_window_t>(std::stoul(l.substr(7)));
    return 0;
  }
  bool sawKey(xcb_keycode_t code) {
    auto& ls = program->lines();
    return std::find(ls.begin(), ls.end(), "key " + std::to_string(code)) != ls.end();
  }
  std::unique_ptr<Program> program;
};

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    try {
      x = std::make_unique<x11::X11WindowSystem>();
    } catch (const std::exception&) {
      GTEST_SKIP() << "no X display reachable";
    }
    dir = fs::temp_directory_path() /
          ("ovx11client-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "registry");
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    overlayWindow();  // learnt before the client runs: asking for it later would look like an attack
  }
  void TearDown() override {
    client.reset();
    if (!HasFailure() && !dir.empty()) fs::remove_all(dir);
    else if (!dir.empty()) std::printf("client log and files kept in %s\n", dir.c_str());
  }

  // Writes the client's settings and starts it from `programFolder` (the
  // build folder, where hook.so lies next to it, unless a test says otherwise).
  void startClient(const std::string& programFolder = OV_PROGRAM_FOLDER, std::vector<std::string> env = {}) {
    struct NoLog : Log {
      void write(const std::string&, const std::string&) override {}
    } log;
    SqliteRegistry reg((dir / "registry").string(), log);
    const std::string key = R"(SOFTWARE\OrvaneSoft\Orvane\2003\NetConfig)";
    reg.createKey(RegRoot::LocalMachine, key, nullptr);
    reg.setValue(RegRoot::LocalMachine, key, "Server", RegValue::text("127.0.0.1"));
    reg.setValue(RegRoot::LocalMachine, key, "Port", RegValue::text(std::to_string(cafe.linkPort())));
    reg.setValue(RegRoot::LocalMachine, key, "HttpPort", RegValue::text(std::to_string(cafe.httpPort())));
    reg.setValue(RegRoot::LocalMachine, key, "WorkstationName", RegValue::text("WS07"));
    env.push_back("OV_REGISTRY_DIR=" + (dir / "registry").string());
    env.push_back("XDG_RUNTIME_DIR=" + (dir / "run").string());
    if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"))
      env.push_back("QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu");
    client = std::make_unique<Program>(std::vector<std::string>{programFolder + "/ovclient"}, env,
                                       (dir / "client.log").string());
  }
  // Starts the client and waits until it has greeted the server (its hooks
  // are set by then) and shows its lock window.
  void startConnectedClient() {
    startClient();
    ASSERT_TRUE(waitUntil([&] { return cafe.receivedStartingWith("5|WS07|"); })) << "no greeting";
    ASSERT_TRUE(waitUntil([&] { return (mainWindow = ownWindow()) != 0 && viewable(mainWindow); }))
        << "no main window";
  }

  // Lets the server and the desktop run until `done` holds; generous, so a
  // slow machine only waits longer.
  bool waitUntil(const std::function<bool()>& done, int seconds = 60) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      cafe.pump(10);
      x->processPendingEvents();
    }
    return true;
  }
  // --- what the desktop shows -------------------------------------------------
  xcb_connection_t* conn() { return x->connection(); }
  xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(conn())).data->root; }
  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(conn(), xcb_intern_atom(conn(), 0, static_cast<std::uint16_t>(strlen(name)), name),
                                    nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
  }
  std::vector<std::uint32_t> values(xcb_window_t w, const char* prop) {
    std::vector<std::uint32_t> out;
    auto* r = xcb_get_property_reply(conn(), xcb_get_property(conn(), 0, w, atom(prop), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                                     nullptr);
    if (r && r->format == 32) {
      auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
      out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
  }
  bool viewable(xcb_window_t w) {
    auto* r = xcb_get_window_attributes_reply(conn(), xcb_get_window_attributes(conn(), w), nullptr);
    bool v = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(r);
    return v;
  }
  xcb_window_t activeWindow() {
    auto v = values(root(), "_NET_ACTIVE_WINDOW");
    return v.empty() ? 0 : v[0];
  }
  // Position in the window manager's stacking order, bottom first; -1 when not listed.
  int stackIndex(xcb_window_t w) {
    auto v = values(root(), "_NET_CLIENT_LIST_STACKING");
    auto it = std::find(v.begin(), v.end(), w);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
  }
  bool hasState(xcb_window_t w, const char* state) {
    auto v = values(w, "_NET_WM_STATE");
    return std::find(v.begin(), v.end(), atom(state)) != v.end();
  }
  // The client program's own mapped top-level window (the main window): one
  // the window manager lists, else (while locked the client's windows leave
  // the window manager) a child of the root or of the overlay window. Never
  // the lock's cover.
  xcb_window_t ownWindow() {
    if (!client) return 0;
    for (Hwnd w : x->clientWindows())
      if (ownedByClient(w) && !isCover(w)) return w;
    for (xcb_window_t parent : {root(), overlayWindow()}) {
      if (parent == 0) continue;
      auto* t = xcb_query_tree_reply(conn(), xcb_query_tree(conn(), parent), nullptr);
      if (!t) continue;
      std::vector<xcb_window_t> kids(xcb_query_tree_children(t), xcb_query_tree_children(t) + xcb_query_tree_children_length(t));
      std::free(t);
      // The main window is the client's first: the lowest id of its connection.
      xcb_window_t first = 0;
      for (xcb_window_t w : kids)
        if ((first == 0 || w < first) && viewable(w) && ownedByClient(w) && !isCover(w)) first = w;
      if (first) return first;
    }
    return 0;
  }
  bool ownedByClient(xcb_window_t w) { return x->windowProcess(w) == static_cast<ProcessId>(client->pid()); }
  bool isCover(xcb_window_t w) { return x->className(w) == "OvLockCover"; }
  // The lock's cover: the client's window of that class, on the root or in the overlay window.
  xcb_window_t coverWindow() {
    if (!client) return 0;
    for (xcb_window_t parent : {root(), overlayWindow()}) {
      if (parent == 0) continue;
      auto* t = xcb_query_tree_reply(conn(), xcb_query_tree(conn(), parent), nullptr);
      if (!t) continue;
      std::vector<xcb_window_t> kids(xcb_query_tree_children(t), xcb_query_tree_children(t) + xcb_query_tree_children_length(t));
      std::free(t);
      for (xcb_window_t w : kids)
        if (isCover(w) && ownedByClient(w)) return w;
    }
    return 0;
  }
  // The Composite overlay window while some program holds it; 0 otherwise.
  // Its id is the server's and stays the same: learnt once.
  xcb_window_t overlayWindow() {
    static xcb_window_t id = 0;
    if (id == 0) {
      auto* r = xcb_composite_get_overlay_window_reply(conn(), xcb_composite_get_overlay_window(conn(), root()), nullptr);
      if (r) id = r->overlay_win;
      std::free(r);
      xcb_composite_release_overlay_window(conn(), root());
      xcb_flush(conn());
    }
    auto* a = xcb_get_window_attributes_reply(conn(), xcb_get_window_attributes(conn(), id), nullptr);
    const bool exists = a != nullptr;
    std::free(a);
    return exists ? id : 0;
  }
  // The lock's cover is up, the main window shows, and the keyboard is on one of the client's windows.
  bool locked() {
    const xcb_window_t cover = coverWindow();
    if (!cover || !viewable(cover) || !viewable(mainWindow)) return false;
    auto* f = xcb_get_input_focus_reply(conn(), xcb_get_input_focus(conn()), nullptr);
    const xcb_window_t focus = f ? f->focus : 0;
    std::free(f);
    return focus > xcb_window_t{XCB_INPUT_FOCUS_POINTER_ROOT} && focus != root() && ownedByClient(focus);
  }
  // Where the window's top-level ancestor stands among the root's children, bottom first.
  int rootStacking(xcb_window_t w) {
    for (int depth = 0; depth < 16 && w != 0; ++depth) {
      auto* t = xcb_query_tree_reply(conn(), xcb_query_tree(conn(), w), nullptr);
      const xcb_window_t parent = t ? t->parent : 0;
      std::free(t);
      if (parent == root()) {
        auto* r = xcb_query_tree_reply(conn(), xcb_query_tree(conn(), root()), nullptr);
        if (!r) return -1;
        const xcb_window_t* kids = xcb_query_tree_children(r);
        const int n = xcb_query_tree_children_length(r);
        const int at = static_cast<int>(std::find(kids, kids + n, w) - kids);
        std::free(r);
        return at;
      }
      w = parent;
    }
    return -1;
  }

  // --- the keyboard -------------------------------------------------------------
  xcb_keycode_t keycode(std::uint32_t keysym) { return testsupport::keycodeOf(conn(), keysym); }
  void press(const std::vector<std::uint32_t>& keysyms) {
    testsupport::pressKeys(conn(), keysyms);
    xcb_flush(conn());
  }

  CafeLoopback cafe;
  std::unique_ptr<x11::X11WindowSystem> x;
  std::unique_ptr<Program> client;
  xcb_window_t mainWindow = 0;
  fs::path dir;
};

}  // namespace ov::test
