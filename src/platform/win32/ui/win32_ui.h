#pragma once
// The forms, message boxes and sounds on Win32. Pages show in the system's
// web view where its runtime is installed; without it (or while its process
// is down) the lock shows a native stand-in, and the covers hold the screen.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ports/log.h"
#include "platform/ports/ui.h"
#include "platform/win32/ansi_text.h"

namespace ov::win32 {

class LockCover;
class Win32FormView;

class Win32Ui : public Ui {
 public:
  // `programFolder`: where sounds, the own pages and the web view's loader are.
  Win32Ui(AnsiText& text, std::wstring programFolder, LockCover& cover);
  ~Win32Ui() override;

  std::unique_ptr<FormView> createForm(FormKind kind) override;
  void messageBox(const std::string& text, const std::string& caption) override;
  void playSound(const std::string& file) override;
  bool setCodePage(int codePage) override { return text_.setCodePage(codePage); }
  void setServerAddress(const std::string& address) override;

  // Whether `url` is one of the café server's pages (same scheme, host and
  // port) or a file in the program folder.
  bool isOwnPage(const std::wstring& url) const;
  // The same pages as address prefixes, for the page-side script.
  std::vector<std::wstring> ownPagePrefixes() const;

  // What every message of the page bridge starts with; empty when no secret
  // could be made, and then no message is heard.
  const std::wstring& bridgeSecret() const { return bridgeSecret_; }
  // Whether the web view's runtime is installed (asked once); its version in the log.
  bool webViewAvailable();
  std::wstring webViewLoader() const { return programFolder_ + L"\\WebView2Loader.dll"; }
  std::wstring webViewDataFolder() const;

  AnsiText& text() { return text_; }
  LockCover& cover() { return cover_; }
  // The program's visible windows in the order they must stand, bottom first.
  std::vector<HWND> windowsBottomFirst() const;
  void raised(Win32FormView* form);
  const std::vector<Win32FormView*>& forms() const { return forms_; }
  void formCreated(Win32FormView* form) { forms_.push_back(form); }
  void formDestroyed(Win32FormView* form);
  // A message box of ours is being shown.
  void boxOpened(HWND box);

  void setLog(Log* log) { log_ = log; }
  void log(const std::string& text) const {
    if (log_) log_->write("ui", text);
  }
  void setWorkstationName(std::function<std::string()> name) { workstationName_ = std::move(name); }
  std::string workstationName() const { return workstationName_ ? workstationName_() : std::string(); }

 private:
  AnsiText& text_;
  std::wstring programFolder_;
  LockCover& cover_;
  std::wstring serverPrefix_;  // "http://host[:port]/", in lower case; empty: none
  std::vector<Win32FormView*> forms_;
  std::vector<HWND> boxes_;
  std::uint64_t raises_ = 0;
  std::wstring bridgeSecret_;
  int webView_ = -1;  // unknown, 0 missing, 1 installed
  Log* log_ = nullptr;
  std::function<std::string()> workstationName_;
};

// The address prefix of the café server's pages for "http://host[:port]"
// ("http://host/", the default port left out, host in lower case); empty
// when the address is not a plain http address.
std::wstring serverPagePrefix(const std::wstring& address);
// "file:///C:/Program%20Files/Orvane/page.htm" for a local path; empty for
// anything else.
std::wstring fileUrl(const std::wstring& path);
// "file:///c:/program%20files/orvane/" for a folder, in lower case.
std::wstring folderUrlPrefix(const std::wstring& folder);
// Whether `url` lies under one of the prefixes, without a way back out.
bool underPrefix(const std::wstring& url, const std::wstring& prefix);

}  // namespace ov::win32
