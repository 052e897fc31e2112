#pragma once
// Windows of other programs, in memory.
#include <map>
#include <string>
#include <vector>

#include "platform/ports/window_system.h"

namespace ov::fake {

class FakeWindowSystem : public WindowSystem {
 public:
  struct Window {
    std::string className;
    std::string title;
    ProcessId pid = 0;
    Hwnd parent = 0;
    bool visible = true;
    bool topMost = false;
    bool closesOnRequest = true;  // a posted close destroys it
    bool desktop = false;         // draws the desktop (wallpaper, icons)
  };

  // Adds a window and returns its handle.
  Hwnd addWindow(Window w);
  void destroy(Hwnd h) { windows.erase(h); }
  // Delivers a message through the subclass chain, as the hook library would.
  void deliver(Hwnd target, std::uint32_t message, Hwnd wParam);

  bool setTopMost(Hwnd window, bool topMost) override;
  ThreadId foregroundThread() override { return foregroundThreadId; }
  bool attachThreadInput(ThreadId from, ThreadId to, bool attach) override;
  bool setForegroundWindow(Hwnd window) override;
  bool showWindow(Hwnd window, bool show) override;
  bool postClose(Hwnd window) override;
  bool sendClose(Hwnd window) override;
  bool isWindow(Hwnd window) override { return windows.count(window) > 0; }
  ProcessId windowProcess(Hwnd window) override;
  std::string className(Hwnd window) override;
  Hwnd findWindow(std::string_view className, std::string_view title) override;
  Hwnd findChildWindow(Hwnd parent, std::string_view className) override;
  std::vector<Hwnd> desktopWindows() override;
  RectTwips workArea() override { return workAreaTwips; }
  float screenWidth() override { return screenW; }
  float screenHeight() override { return screenH; }
  float twipsPerPixelX() override { return tppX; }
  float twipsPerPixelY() override { return tppY; }
  std::uintptr_t subclass(Hwnd window, WindowProc proc) override;
  void unsubclass(Hwnd window, std::uintptr_t token) override;

  std::map<Hwnd, Window> windows;
  std::vector<std::string> calls;  // "topmost 5 1", "foreground 5", "attach 3 4 1", "show 5 0", "postclose 5", "sendclose 5"
  Hwnd foreground = 0;
  ThreadId foregroundThreadId = 0;
  RectTwips workAreaTwips{0, 0, 15360, 11520};  // 1024 x 768 px at 15 twips per pixel
  float screenW = 15360, screenH = 11520, tppX = 15, tppY = 15;
  std::map<Hwnd, std::vector<std::pair<std::uintptr_t, WindowProc>>> subclasses;
  // Runs when a close is posted, before it takes effect (the window's program reacting).
  std::function<void(Hwnd)> onPostClose;

 private:
  Hwnd next_ = 0x1000;
  std::uintptr_t nextToken_ = 1;
};

}  // namespace ov::fake
