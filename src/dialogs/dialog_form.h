#pragma once
// The frame that every server-served dialog shares: a program-wide window
// with an embedded browser, the waiting page, the page events attached while
// a document is complete, and the click dispatcher.
#include <string>

#include "app/form.h"
#include "app/globals.h"
#include "app/waiting_page.h"
#include "dialogs/client_browser.h"
#include "platform/ports/platform.h"

namespace ov {

// What sets the dialogs apart from one another.
struct DialogTraits {
  FormKind kind;
  const char* caption;
  float width;   // twips
  float height;  // twips
  bool topMostOnActivate;
  bool suppressContextMenu;
  bool clickResult;  // true lets the click's default action go on
};

// The fixed properties of each dialog.
extern const DialogTraits kLogonUserTraits;
extern const DialogTraits kChangePasswordTraits;
extern const DialogTraits kHtmlMessageTraits;
extern const DialogTraits kCustomerHistoryTraits;
extern const DialogTraits kServiceOrderTraits;

class DialogForm : public Form {
 public:
  DialogForm(const DialogTraits& traits, const Platform& platform, FormRegistry& forms, const Globals& globals);

  // The reader of the last click; it outlives the window.
  const ovClientBrowser& clientBrowser() const { return clientBrowser_; }
  bool pageAttached() const { return attached_; }

  // FormEvents
  void onActivate() override;
  void onBeforeNavigate(const std::string& url, bool topLevel, bool* cancel) override;
  void onDocumentComplete(bool topLevel, const std::string& url) override;
  bool onPageClick(const ClickSnapshot& click) override;
  bool onPageContextMenu() override;

 protected:
  void onLoad() override;
  // Waiting page, navigate to the server page (path and encoded query), show.
  void openServerPage(const std::string& path);
  // Waiting page, navigate to `url` as given, show.
  void openPage(const std::string& url);
  // Acts on clientBrowser() after a click on the attached page.
  virtual void HandleSelection() = 0;
  // True when the last click met a container and a command.
  bool selectionValid() const { return clientBrowser_.ValidObject && clientBrowser_.ValidCommand; }
  const std::string& selected() const { return clientBrowser_.SelectedCommand; }

  Platform& platform() { return platform_; }
  const Globals& globals() const { return globals_; }

 private:
  const DialogTraits& traits_;
  Platform platform_;
  const Globals& globals_;
  ovClientBrowser clientBrowser_;
  bool attached_ = false;
};

}  // namespace ov
