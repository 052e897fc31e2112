#pragma once
// The system's collection of web browser windows of other programs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ports/types.h"

namespace ov {

class ShellBrowser {
 public:
  virtual ~ShellBrowser() = default;
  virtual Hwnd handle() const = 0;
  // Called before each navigation; setting *cancel stops it.
  virtual void setBeforeNavigate(std::function<void(const std::string& url, bool* cancel)> handler) = 0;
};

class ShellWindows {
 public:
  virtual ~ShellWindows() = default;
  virtual void setHandlers(std::function<void(std::int32_t cookie)> registered,
                           std::function<void(std::int32_t cookie)> revoked) = 0;
  // The window being registered (Item called without an index).
  virtual std::shared_ptr<ShellBrowser> item() = 0;
};

class ShellWindowsFactory {
 public:
  virtual ~ShellWindowsFactory() = default;
  virtual std::unique_ptr<ShellWindows> create() = 0;  // null when unavailable
};

}  // namespace ov
