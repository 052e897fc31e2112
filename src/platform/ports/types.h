#pragma once
// Basic types shared by the core and the platform ports.
#include <cstdint>
#include <string>

namespace ov {

// Window handle: 32 bits as on Win32; an X11 window id fits too.
using Hwnd = std::uint32_t;
using ProcessId = std::uint32_t;
using ThreadId = std::uint32_t;

// Text on the wire and in the core is bytes of the ANSI code page.
using Text = std::string;

// Positions and sizes of forms are in twips (1/1440 inch), single precision.
struct RectTwips {
  float left = 0, top = 0, width = 0, height = 0;
};

// Thrown by the program-end port of the fake platform so that nothing after
// an "end the program at once" runs in a test. Deliberately not derived from
// std::exception: error-swallowing code catches std::exception only.
struct ProgramEnded {
  int code = 0;
};

}  // namespace ov
