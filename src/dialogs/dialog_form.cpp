#include "dialogs/dialog_form.h"

#include "app/platform_helpers.h"
#include "app/url.h"

namespace ov {

const DialogTraits kLogonUserTraits{FormKind::LogonUser, "Logon User", 4000, 2400, true, true, true};
const DialogTraits kChangePasswordTraits{FormKind::ChangePassword, "Change Password", 4000, 2400, true, true, false};
const DialogTraits kHtmlMessageTraits{FormKind::HtmlMessage, "DA Duvuradaduv", 4500, 2500, true, true, false};
const DialogTraits kCustomerHistoryTraits{FormKind::CustomerHistory, "Customer History", 9300, 7100, false, false, true};
const DialogTraits kServiceOrderTraits{FormKind::ServiceOrder, "Service Order", 4000, 2700, true, true, true};

DialogForm::DialogForm(const DialogTraits& traits, const Platform& platform, FormRegistry& forms,
                       const Globals& globals)
    : Form(traits.kind, platform.ui, forms), traits_(traits), platform_(platform), globals_(globals) {}

void DialogForm::onLoad() {
  attached_ = false;
  FormView& v = view();
  v.setCaption(traits_.caption);
  // Placed in the middle of the work area, where the customer looks.
  const RectTwips area = platform_.windows.workArea();
  v.setGeometry({area.left + (area.width - traits_.width) / 2, area.top + (area.height - traits_.height) / 2,
                 traits_.width, traits_.height});
  v.navigate("about:blank", 0);
  v.setBodyHtml(kWaitingPage);
  // The browser fills the client area below the caption.
  v.placeBrowser({0, 0, traits_.width - 80, traits_.height - 380});
}

void DialogForm::openServerPage(const std::string& path) { openPage(serverPageUrl(globals_, path)); }

void DialogForm::openPage(const std::string& url) {
  FormView& v = view();
  v.setBodyHtml(kWaitingPage);  // never show the previous content while loading
  v.navigate(url, 0);
  v.setVisible(true);
}

void DialogForm::onActivate() {
  if (traits_.topMostOnActivate && loaded()) SetTopMost(platform_.windows, handle(), kTrue);
}

void DialogForm::onBeforeNavigate(const std::string& url, bool, bool* cancel) {
  checkNavigation(url, cancel);
  if (cancel && *cancel) return;  // the page shown stays
  attached_ = false;  // no page event until the next document completes
}

void DialogForm::onDocumentComplete(bool topLevel, const std::string&) {
  if (topLevel) attached_ = true;
}

bool DialogForm::onPageClick(const ClickSnapshot& click) {
  if (!attached_) return true;  // not seen: the browser does what it would do
  clientBrowser_.FindSelected(click, platform_.log);
  HandleSelection();
  return traits_.clickResult;
}

bool DialogForm::onPageContextMenu() { return !(attached_ && traits_.suppressContextMenu); }

}  // namespace ov
