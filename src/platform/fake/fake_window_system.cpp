/*
 * An in-memory window system for tests. Windows live in a public map keyed by handles handed out
 * from 0x1000 upward. The port's window operations each append a text line to calls, so tests can
 * check the order of effects. Subclassed procedures are kept per window as chains of token and
 * procedure, which deliver runs in order. Lookups treat parent 0 as top-level and return 0 or an
 * empty string when nothing matches.
 */
#include "platform/fake/fake_window_system.h"

namespace ov::fake {

Hwnd FakeWindowSystem::addWindow(Window w) {
  Hwnd h = next_++;
  windows[h] = std::move(w);
  return h;
}

void FakeWindowSystem::deliver(Hwnd target, std::uint32_t message, Hwnd wParam) {
  auto it = subclasses.find(target);
  if (it == subclasses.end()) return;
  // Iterates a copy, so a procedure that unsubclasses itself or another does not invalidate the
  // loop; a procedure removed mid-delivery still runs this once.
  auto chain = it->second;  // a handler may unsubclass
  for (auto& [_, proc] : chain) proc(message, wParam);
}

bool FakeWindowSystem::setTopMost(Hwnd window, bool topMost) {
  calls.push_back("topmost " + std::to_string(window) + " " + (topMost ? "1" : "0"));
  auto it = windows.find(window);
  if (it != windows.end()) it->second.topMost = topMost;
  // Reports success even for an unknown handle, while showWindow reports false for one.
  return true;
}

bool FakeWindowSystem::attachThreadInput(ThreadId from, ThreadId to, bool attach) {
  calls.push_back("attach " + std::to_string(from) + " " + std::to_string(to) + " " + (attach ? "1" : "0"));
  return true;
}

bool FakeWindowSystem::setForegroundWindow(Hwnd window) {
  calls.push_back("foreground " + std::to_string(window));
  foreground = window;
  return true;
}

bool FakeWindowSystem::showWindow(Hwnd window, bool show) {
  calls.push_back("show " + std::to_string(window) + " " + (show ? "1" : "0"));
  auto it = windows.find(window);
  if (it == windows.end()) return false;
  it->second.visible = show;
  return true;
}

bool FakeWindowSystem::postClose(Hwnd window) {
  calls.push_back("postclose " + std::to_string(window));
  // The hook runs before the lookup, so it can add, remove or change the window; e.g. clearing
  // closesOnRequest there keeps the window, and the call still returns true.
  if (onPostClose) onPostClose(window);
  auto it = windows.find(window);
  if (it == windows.end()) return false;
  if (it->second.closesOnRequest) windows.erase(it);
  return true;
}

bool FakeWindowSystem::sendClose(Hwnd window) {
  calls.push_back("sendclose " + std::to_string(window));
  // Unlike postClose, a sent close removes the window whatever closesOnRequest says, and reports
  // false only for an unknown handle.
  return windows.erase(window) > 0;
}

ProcessId FakeWindowSystem::windowProcess(Hwnd window) {
  auto it = windows.find(window);
  return it == windows.end() ? 0 : it->second.pid;
}

std::string FakeWindowSystem::className(Hwnd window) {
  auto it = windows.find(window);
  return it == windows.end() ? std::string() : it->second.className;
}

Hwnd FakeWindowSystem::findWindow(std::string_view cls, std::string_view title) {
  // Map order means that when several windows match, the lowest handle, the earliest added, wins.
  for (auto& [h, w] : windows)
    if (w.parent == 0 && w.className == cls && w.title == title) return h;
  return 0;
}

Hwnd FakeWindowSystem::findChildWindow(Hwnd parent, std::string_view cls) {
  for (auto& [h, w] : windows)
    if (w.parent == parent && w.className == cls) return h;
  return 0;
}

std::uintptr_t FakeWindowSystem::subclass(Hwnd window, WindowProc proc) {
  std::uintptr_t token = nextToken_++;
  // Tokens come from one counter shared by all windows and start at 1, so no token is 0.
  subclasses[window].emplace_back(token, std::move(proc));
  return token;
}

void FakeWindowSystem::unsubclass(Hwnd window, std::uintptr_t token) {
  // operator[] creates an empty chain for an unknown window; an unknown token is ignored.
  auto& chain = subclasses[window];
  for (auto it = chain.begin(); it != chain.end(); ++it)
    if (it->first == token) {
      chain.erase(it);
      return;
    }
}

std::vector<Hwnd> FakeWindowSystem::desktopWindows() {
  std::vector<Hwnd> out;
  for (auto& [h, w] : windows)
    if (w.desktop && w.parent == 0) out.push_back(h);
  return out;
}

}  // namespace ov::fake
