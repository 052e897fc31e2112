#pragma once
// Forms and browsers in memory. Each view records what the core did to it;
// a test raises window and page events through events().
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_window_system.h"
#include "platform/ports/ui.h"

namespace ov::fake {

class FakeUi;

class FakeFormView : public FormView {
 public:
  FakeFormView(FakeUi& ui, FormKind kind, Hwnd handle);
  ~FakeFormView() override;

  void setEvents(FormEvents* events) override { events_ = events; }
  Hwnd handle() const override { return handle_; }
  RectTwips geometry() const override { return geometry_; }
  void setGeometry(const RectTwips& rect) override;
  void setVisible(bool visible) override;
  bool visible() const override { return visible_; }
  void setCaption(const std::string& text) override {
    caption = text;
    ++captions;
  }
  void navigate(const std::string& url, int flags) override;
  bool setBodyHtml(const std::string& html) override;
  bool setElementText(const std::string& id, const std::string& text) override;
  std::optional<std::string> tagValue(const std::string& tagName) override;
  void placeBrowser(const RectTwips& rect) override { browserRect = rect; }
  void setFieldText(const std::string& name, const std::string& text) override { fields[name] = text; }
  std::string fieldText(const std::string& name) const override;
  void setCovering(bool on) override { covering = on; }

  FormEvents* events() const { return events_; }
  FormKind kind() const { return kind_; }

  // Test helpers: complete the current navigation as a top-level document
  // carrying these tag values and elements; click with a snapshot.
  void completeNavigation(std::map<std::string, std::string> tags = {},
                          std::map<std::string, std::string> elements = {});
  bool click(const ClickSnapshot& snapshot);

  struct Navigation {
    std::string url;
    int flags;
  };
  std::vector<Navigation> navigations;
  std::vector<std::string> bodies;             // every body set
  std::map<std::string, std::string> elements; // id -> innerText of the current page
  std::map<std::string, std::string> tags;     // tag name -> value of the current page
  std::map<std::string, std::string> fields;   // native text boxes
  std::vector<RectTwips> geometries;           // every geometry set
  std::vector<bool> visibility;                // every visibility change
  RectTwips browserRect;
  std::string caption;
  std::size_t captions = 0;  // every caption set
  std::size_t edits = 0;     // every element text set, found or not
  bool covering = false;
  bool failTagLookups = false;

 private:
  FakeUi& ui_;
  FormKind kind_;
  Hwnd handle_;
  FormEvents* events_ = nullptr;
  RectTwips geometry_;
  bool visible_ = false;
};

class FakeUi : public Ui {
 public:
  explicit FakeUi(FakeWindowSystem& windows) : windows_(windows) {}
  std::unique_ptr<FormView> createForm(FormKind kind) override;
  void messageBox(const std::string& text, const std::string& caption) override {
    messageBoxes.push_back(caption + ": " + text);
  }
  void playSound(const std::string& file) override { sounds.push_back(file); }
  bool setCodePage(int page) override {
    if (page == refusedCodePage) return false;
    codePage = page;
    return true;
  }
  void setServerAddress(const std::string& address) override { serverAddresses.push_back(address); }

  // The live view of a form, or null when it is not loaded.
  FakeFormView* view(FormKind kind) const;
  FakeWindowSystem& windows() { return windows_; }

  std::vector<std::string> messageBoxes;
  std::vector<std::string> sounds;
  int codePage = 1252;
  int refusedCodePage = 0;  // a code page without a converter
  std::vector<std::string> serverAddresses;  // every address given, in order
  std::vector<std::string> log;  // "create frmX", "destroy frmX"

 private:
  friend class FakeFormView;
  FakeWindowSystem& windows_;
  std::map<FormKind, FakeFormView*> live_;
};

}  // namespace ov::fake
