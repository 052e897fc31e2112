#pragma once
// The global state record shared by every part of the client.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ports/types.h"

namespace ov {

struct AdRow {
  std::string url;
  std::string time;  // show time in seconds, as the server sent it
};

struct Globals {
  std::string ServerName;
  std::string HttpPort;
  std::string WorkstationName;
  std::int16_t SecureWorkstation = 0;  // non-zero: secured
  std::int16_t DefaultPolicyOnExit = 0;
  bool SendReady = true;
  bool PreventUnload = false;
  bool WorkstationLocked = false;
  bool CtrlAltDelEnabled = false;
  bool HooksSet = false;
  Hwnd MainHwnd = 0;
  std::uintptr_t OldWindowProc = 0;
  std::string HorizontalPosition = "right";
  std::string VerticalPosition = "bottom";
  std::int16_t AdCount = 0;
  std::vector<AdRow> AdProfile;  // 1-based in the protocol, 0-based here
  std::int16_t AdMouseMoves = 0;
};

}  // namespace ov
