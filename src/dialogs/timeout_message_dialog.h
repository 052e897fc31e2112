#pragma once
// frmTimeoutMessage: the server's time-out warning, sliding up from below the
// screen at the right, staying nine seconds, sliding back down.
#include <functional>
#include <memory>

#include "app/form.h"
#include "app/globals.h"
#include "app/services.h"
#include "platform/ports/platform.h"

namespace ov {

class frmTimeoutMessage : public Form, public TimeoutWarning {
 public:
  // `mainWindowWidth` gives the current width of the main window in twips.
  frmTimeoutMessage(const Platform& platform, FormRegistry& forms, const Globals& globals,
                    std::function<float()> mainWindowWidth);

  void ShowMessage() override;

  bool DirectionIsUp = true;
  // The slide timer while the window is loaded, else null.
  const Timer* timer() const { return Timer1_.get(); }

  // FormEvents
  void onBeforeNavigate(const std::string& url, bool topLevel, bool* cancel) override;
  void onDocumentComplete(bool topLevel, const std::string& url) override;
  bool onPageClick(const ClickSnapshot& click) override;
  bool onPageContextMenu() override;

 protected:
  void onLoad() override;
  void onUnload() override;

 private:
  void Timer1_Timer();
  void moveTop(float top);
  void placeBrowser();

  Platform platform_;
  const Globals& globals_;
  std::function<float()> mainWindowWidth_;
  std::unique_ptr<Timer> Timer1_;
  bool attached_ = false;
};

}  // namespace ov
