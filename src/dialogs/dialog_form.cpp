#include "dialogs/dialog_form.h"

#include "app/platform_helpers.h"
#include "app/url.h"

namespace ov {

const DialogSpec kLogonUserSpec{FormKind::LogonUser, "Logon User", 4000, 2400, true, true, true};
const DialogSpec kChangePasswordSpec{FormKind::ChangePassword, "Change Password", 4000, 2400, true, true, false};
const DialogSpec kHtmlMessageSpec{FormKind::HtmlMessage, "DA Duvuradaduv", 4500, 2500, true, true, false};
const DialogSpec kCustomerHistorySpec{FormKind::CustomerHistory, "Customer History", 9300, 7100, false, false, true};
const DialogSpec kServiceOrderSpec{FormKind::ServiceOrder, "Service Order", 4000, 2700, true, true, true};

DialogForm::DialogForm(const DialogSpec& spec, const Platform& platform, FormRegistry& forms,
                       const Globals& globals)
    : Form(spec.kind, platform.ui, forms), spec_(spec), platform_(platform), globals_(globals) {}

void DialogForm::onLoad() {
  attached_ = false;
  FormView& v = view();
  v.setCaption(spec_.caption);
  // Placed in the middle of the work area, where the customer looks.
  const RectTwips area = platform_.windows.workArea();
  v.setGeometry({area.left + (area.width - spec_.width) / 2, area.top + (area.height - spec_.height) / 2,
                 spec_.width, spec_.height});
  v.navigate("about:blank", 0);
  v.setBodyHtml(kWaitingPage);
  // The browser fills the client area below the caption.
  v.placeBrowser({0, 0, spec_.width - 80, spec_.height - 380});
}

void DialogForm::openServerPage(const std::string& path) { openPage(serverPageUrl(globals_, path)); }

void DialogForm::openPage(const std::string& url) {
  FormView& v = view();
  v.setBodyHtml(kWaitingPage);  // never show the previous content while loading
  v.navigate(url, 0);
  v.setVisible(true);
}

void DialogForm::onActivate() {
  if (spec_.topMostOnActivate && loaded()) SetTopMost(platform_.windows, handle(), kTrue);
}

void DialogForm::onBeforeNavigate(const std::string&, bool, bool*) {
  attached_ = false;  // no page event until the next document completes
}

void DialogForm::onDocumentComplete(bool topLevel, const std::string&) {
  if (topLevel) attached_ = true;
}

bool DialogForm::onPageClick(const ClickSnapshot& click) {
  if (!attached_) return true;  // not seen: the browser does what it would do
  clientBrowser_.FindSelected(click, platform_.system.decimalSeparator());
  HandleSelection();
  return spec_.clickResult;
}

bool DialogForm::onPageContextMenu() { return !(attached_ && spec_.suppressContextMenu); }

}  // namespace ov
