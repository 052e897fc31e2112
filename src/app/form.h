#pragma once
// A form of the program: a top-level window that exists while loaded. The
// registry of loaded forms keeps their load order, which locking and the
// main window's unload rely on.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ports/ui.h"

namespace ov {

class Form;

class FormRegistry {
 public:
  const std::vector<Form*>& loaded() const { return loaded_; }  // in load order
  // Unloads every loaded form but the first kind given (the main window).
  void unloadAllBut(FormKind keep);
  // Unloads the loaded forms from the last down to number 1.
  void unloadFromLastToFirstButOne();
  bool isOwnWindow(Hwnd window) const;

  // The rule every navigation in the program's own windows passes; it sets
  // *cancel to refuse one.
  using NavigationCheck = std::function<void(const std::string& url, bool* cancel)>;
  void setNavigationCheck(NavigationCheck check) { navigationCheck_ = std::move(check); }
  void checkNavigation(const std::string& url, bool* cancel) const {
    if (navigationCheck_ && cancel) navigationCheck_(url, cancel);
  }

 private:
  friend class Form;
  std::vector<Form*> loaded_;
  NavigationCheck navigationCheck_;
};

class Form : public FormEvents {
 public:
  Form(FormKind kind, Ui& ui, FormRegistry& registry);
  ~Form() override;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  FormKind kind() const { return kind_; }
  bool loaded() const { return view_ != nullptr; }
  // Loads the form when it is not loaded (its load steps run), then returns it.
  FormView& view();
  Hwnd handle() const { return view_ ? view_->handle() : 0; }
  void load();
  void unload();
  void show() { view().setVisible(true); }
  void hide() {
    if (view_) view_->setVisible(false);
  }
  bool visible() const { return view_ && view_->visible(); }
  // A close request that the form let through unloads it.
  void onCloseAccepted() override { unload(); }

 protected:
  virtual void onLoad() {}
  virtual void onUnload() {}
  // The program-wide rule for navigations in its own windows.
  void checkNavigation(const std::string& url, bool* cancel) const { registry_.checkNavigation(url, cancel); }

 private:
  FormKind kind_;
  Ui& ui_;
  FormRegistry& registry_;
  std::unique_ptr<FormView> view_;
};

}  // namespace ov
