// ovcover.exe: what the guard service puts over a session while its client
// is missing, starting or not holding its lock (a service cannot draw on a
// user's desktop). One top-most window over the whole virtual screen, every
// monitor included, kept on top until the service ends this process.
#include <windows.h>

namespace {

constexpr UINT_PTR kRaiseTimer = 1;
constexpr UINT kRaiseMs = 250;

void fitAndRaise(HWND window) {
  SetWindowPos(window, HWND_TOPMOST, GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
               GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN), SWP_SHOWWINDOW);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
    case WM_DISPLAYCHANGE:
      fitAndRaise(window);
      return 0;
    case WM_CLOSE:
      return 0;  // only the service ends the cover
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      RECT r;
      GetClientRect(window, &r);
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      SetTextColor(dc, RGB(200, 200, 200));
      SetBkMode(dc, TRANSPARENT);
      DrawTextW(dc, L"One moment, please.", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      EndPaint(window, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_WAIT);
  wc.lpszClassName = L"OvGuardCover";
  if (!RegisterClassW(&wc)) return 1;
  HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"Cover", WS_POPUP, 0, 0, 1, 1,
                                nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  fitAndRaise(window);
  SetForegroundWindow(window);
  SetTimer(window, kRaiseTimer, kRaiseMs, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
