/*
 * An in-memory form layer for tests. FakeUi::createForm registers a hidden top-level window with
 * the fake window system, wraps it in a FakeFormView and records that view as the live one for its
 * kind. Destroying the view removes the window and the live entry, and logs the destroy. Each view
 * appends every geometry, visibility change, navigation and body it receives to public vectors. A
 * test drives page events through completeNavigation and click, which call the FormEvents set on
 * the view.
 */
#include "platform/fake/fake_ui.h"

namespace ov::fake {

FakeFormView::FakeFormView(FakeUi& ui, FormKind kind, Hwnd handle)
    : ui_(ui), kind_(kind), handle_(handle) {}

// Runs when the owner of the unique_ptr from createForm drops it, so FakeUi::view returns null for
// this kind afterwards; the view holds a reference to the FakeUi and must not outlive it.
FakeFormView::~FakeFormView() {
  ui_.windows_.destroy(handle_);
  ui_.live_.erase(kind_);
  ui_.log.push_back(std::string("destroy ") + formName(kind_));
}

void FakeFormView::setGeometry(const RectTwips& rect) {
  geometry_ = rect;
  geometries.push_back(rect);
}

void FakeFormView::setVisible(bool visible) {
  visible_ = visible;
  visibility.push_back(visible);
  // Mirrors visibility into the window record so window-system queries agree with the view; a
  // window already removed from the map is skipped.
  auto it = ui_.windows_.windows.find(handle_);
  if (it != ui_.windows_.windows.end()) it->second.visible = visible;
}

void FakeFormView::navigate(const std::string& url, int flags) {
  navigations.push_back({url, flags});
  bool cancel = false;
  // The handler may set cancel; the navigation stays recorded but its url is rewritten, e.g. "x"
  // becomes "cancelled:x".
  if (events_) events_->onBeforeNavigate(url, true, &cancel);
  if (cancel) navigations.back().url = "cancelled:" + url;
}

bool FakeFormView::setBodyHtml(const std::string& html) {
  bodies.push_back(html);
  return true;
}

bool FakeFormView::setElementText(const std::string& id, const std::string& text) {
  ++edits;
  auto it = elements.find(id);
  if (it == elements.end()) return false;
  it->second = text;
  return true;
}

std::optional<std::string> FakeFormView::tagValue(const std::string& tagName) {
  if (failTagLookups) return std::nullopt;
  auto it = tags.find(tagName);
  if (it == tags.end()) return std::nullopt;
  return it->second;
}

std::string FakeFormView::fieldText(const std::string& name) const {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

void FakeFormView::completeNavigation(std::map<std::string, std::string> tagValues,
                                      std::map<std::string, std::string> pageElements) {
  tags = std::move(tagValues);
  elements = std::move(pageElements);
  // With no navigate call before it, the document-complete event reports about:blank.
  std::string url = navigations.empty() ? std::string("about:blank") : navigations.back().url;
  if (events_) events_->onDocumentComplete(true, url);
}

bool FakeFormView::click(const ClickSnapshot& snapshot) {
  return events_ ? events_->onPageClick(snapshot) : true;
}

std::unique_ptr<FormView> FakeUi::createForm(FormKind kind) {
  FakeWindowSystem::Window w;
  w.className = "OVForm";
  w.title = formName(kind);
  w.pid = 4242;  // the client's own process
  w.visible = false;
  Hwnd h = windows_.addWindow(w);
  auto view = std::make_unique<FakeFormView>(*this, kind, h);
  // A second createForm of the same kind replaces this entry; when the first view is later
  // destroyed it erases the kind, leaving no live view for it.
  live_[kind] = view.get();
  log.push_back(std::string("create ") + formName(kind));
  return view;
}

FakeFormView* FakeUi::view(FormKind kind) const {
  auto it = live_.find(kind);
  return it == live_.end() ? nullptr : it->second;
}

}  // namespace ov::fake
