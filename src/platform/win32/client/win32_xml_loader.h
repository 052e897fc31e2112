#pragma once
// Loads a document by URL with WinINet on a thread of its own; the answer
// comes back on the event loop's window.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ports/xml_loader.h"
#include "platform/win32/ansi_text.h"
#include "platform/win32/win32_event_loop.h"

namespace ov::win32 {

class Win32XmlLoader : public XmlLoader {
 public:
  Win32XmlLoader(Win32EventLoop& loop, const AnsiText& text);
  ~Win32XmlLoader() override;
  Win32XmlLoader(const Win32XmlLoader&) = delete;
  Win32XmlLoader& operator=(const Win32XmlLoader&) = delete;

  void load(const std::string& url, std::function<void(bool ok, std::string body)> done) override;

 private:
  struct Result {
    bool ok = false;
    std::string body;
  };
  void arrived(unsigned id);

  Win32EventLoop& loop_;
  const AnsiText& text_;
  UINT message_ = 0;
  unsigned nextId_ = 1;
  std::map<unsigned, std::function<void(bool, std::string)>> waiting_;
  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<std::map<unsigned, Result>> results_ = std::make_shared<std::map<unsigned, Result>>();
};

}  // namespace ov::win32
