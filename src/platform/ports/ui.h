#pragma once
// The program's own forms, each a top-level window that may host a browser.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ports/types.h"

namespace ov {

enum class FormKind {
  Logon,            // the main window: lock screen and session bar
  LogonUser,
  ChangePassword,
  HtmlMessage,
  CustomerHistory,
  ServiceOrder,
  TimeoutMessage,
  Advertisement,
  NetConfig,
};

const char* formName(FormKind kind);  // "frmLogon", "frmLogonUser", ...

// What a click in a page saw, taken at click time so that a browser in
// another process can answer it.
struct DomNode {
  std::string id;
  std::map<std::string, std::string> attributes;  // names in lower case
};

struct ClickSnapshot {
  // The clicked element first, then its ancestors up to the root element;
  // the bridge sends at most 102.
  std::vector<DomNode> path;
  // document.All(name).Value for every named or id'd element with a value;
  // a name held by several elements is left out.
  std::map<std::string, std::string> fields;

  std::optional<std::string> field(const std::string& name) const {
    auto it = fields.find(name);
    if (it == fields.end()) return std::nullopt;
    return it->second;
  }
};

// Navigation flag: no history entry.
constexpr int kNavNoHistory = 2;

class FormEvents {
 public:
  virtual ~FormEvents() = default;
  virtual void onActivate() {}
  virtual void onKeyDown(int* keyCode, int shift) { (void)keyCode, (void)shift; }
  virtual void onMouseMove() {}
  // mode: 0 close from the window's menu, 2 session ending, 3 task manager.
  virtual void onQueryUnload(bool* cancel, int mode) { (void)cancel, (void)mode; }
  virtual void onDisplayChanged() {}
  virtual void onSettingChanged() {}
  virtual void onButton(const std::string& name) { (void)name; }  // native buttons
  // The window closed after onQueryUnload let the request through; the form
  // should unload. Raised from the event loop, never inside the close itself.
  virtual void onCloseAccepted() {}
  // The browser's events.
  virtual void onBeforeNavigate(const std::string& url, bool topLevel, bool* cancel) {
    (void)url, (void)topLevel, (void)cancel;
  }
  virtual void onDocumentComplete(bool topLevel, const std::string& url) { (void)topLevel, (void)url; }
  virtual bool onPageClick(const ClickSnapshot& click) { (void)click; return true; }
  virtual bool onPageContextMenu() { return true; }
  virtual void onPageKeyDown() {}
  virtual void onPageMouseMove() {}
};

class FormView {
 public:
  virtual ~FormView() = default;  // destroying the view closes the window
  virtual void setEvents(FormEvents* events) = 0;
  virtual Hwnd handle() const = 0;
  virtual RectTwips geometry() const = 0;
  virtual void setGeometry(const RectTwips& rect) = 0;
  virtual void setVisible(bool visible) = 0;
  virtual bool visible() const = 0;
  virtual void setCaption(const std::string& caption) = 0;
  // The hosted browser.
  virtual void navigate(const std::string& url, int flags) = 0;
  virtual bool setBodyHtml(const std::string& html) = 0;
  virtual bool setElementText(const std::string& id, const std::string& text) = 0;
  // Value of the first element with this tag name in the current document.
  virtual std::optional<std::string> tagValue(const std::string& tagName) = 0;
  virtual void placeBrowser(const RectTwips& rect) = 0;
  // Native text boxes (the network configuration window).
  virtual void setFieldText(const std::string& name, const std::string& text) = 0;
  virtual std::string fieldText(const std::string& name) const = 0;
  // What the page does at once, before the handlers' answer arrives from a
  // browser that runs apart: whether a click keeps its default action
  // (onPageClick's result), whether the context menu may open
  // (onPageContextMenu's result), and whether key presses and mouse moves in
  // the page are forwarded (onPageKeyDown, onPageMouseMove). A browser that
  // asks the handlers synchronously may ignore it.
  virtual void setPagePolicy(bool clickDefault, bool contextMenu, bool forwardActivity) {
    (void)clickDefault, (void)contextMenu, (void)forwardActivity;
  }
  // The lock: while covering, the window covers the whole desktop, every
  // monitor, stays on top and holds the keyboard and the pointer for the
  // program's own windows. The geometry given then places the page within
  // it, and hiding is ignored: a lock never uncovers until it is told to.
  virtual void setCovering(bool covering) { (void)covering; }
};

class Ui {
 public:
  virtual ~Ui() = default;
  virtual std::unique_ptr<FormView> createForm(FormKind kind) = 0;
  virtual void messageBox(const std::string& text, const std::string& caption) = 0;
  virtual void playSound(const std::string& file) = 0;  // asynchronous; default sound if missing
  // The code page of the core's text (1252, 1250, 1251, 932, ...) for every
  // conversion to and from the user interface's own text. False, with the
  // code page unchanged, when there is no converter for it.
  virtual bool setCodePage(int codePage) = 0;
  // The café server's pages ("http://" + ServerName + ":" + HttpPort) and the
  // program folder's own pages are the only ones whose clicks count and the
  // only ones the program's windows follow links to; the advertisement
  // window shows the pages the server names, wherever they are.
  virtual void setServerAddress(const std::string& address) { (void)address; }
};

}  // namespace ov
