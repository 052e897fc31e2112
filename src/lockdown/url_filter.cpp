#include "lockdown/url_filter.h"

#include <algorithm>
#include <set>

#include "app/convert.h"
#include "link/message_fields.h"
#include "lockdown/path_names.h"

namespace ov {

constexpr std::size_t kLastMessageField = 300;

OVWebBrowser::OVWebBrowser(std::shared_ptr<ShellBrowser> browser, std::int32_t cookie, UrlFilter& filter)
    : Cookie(cookie), browser_(std::move(browser)) {
  handle_ = browser_->handle();
  browser_->setBeforeNavigate(
      [&filter](const std::string& url, bool* cancel) { filter.URLNavigation(url, cancel); });
}

OVWebBrowser::~OVWebBrowser() { browser_->setBeforeNavigate(nullptr); }

OVWebBrowser* OVWebBrowsers::Add(std::shared_ptr<ShellBrowser> browser, std::int32_t cookie, UrlFilter& filter) {
  std::string key = std::to_string(cookie);
  if (OVWebBrowser* existing = Item(key)) return existing;
  entries_.emplace_back(key, std::make_unique<OVWebBrowser>(std::move(browser), cookie, filter));
  return entries_.back().second.get();
}

OVWebBrowser* OVWebBrowsers::Item(const std::string& key) const {
  for (auto& [k, b] : entries_)
    if (k == key) return b.get();
  return nullptr;
}

void OVWebBrowsers::Remove(const std::string& key) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](auto& e) { return e.first == key; }),
                 entries_.end());
}

void UrlFilter::CreateIECollection() {
  sw_.reset();
  sw_ = factory_.create();
  if (!sw_) {
    log_.write("url filter", "the browser window collection is not available");
    return;
  }
  sw_->setHandlers([this](std::int32_t cookie) { windowRegistered(cookie); },
                   [this](std::int32_t cookie) { windowRevoked(cookie); });
}

void UrlFilter::release() {
  sw_.reset();
  ieWindows_.clear();
}

void UrlFilter::windowRegistered(std::int32_t cookie) {
  if (!sw_) return;
  std::shared_ptr<ShellBrowser> browser = sw_->item();
  if (!browser) return;
  ieWindows_.Add(std::move(browser), cookie, *this);
}

void UrlFilter::windowRevoked(std::int32_t cookie) { ieWindows_.Remove(std::to_string(cookie)); }

void UrlFilter::URLNavigation(const std::string& url, bool* cancel) {
  auto list = profile_.listTexts("DisallowedUrls");
  if (!list || url.empty()) return;
  const std::string lowerUrl = toLowerAscii(url);
  for (const std::string& entry : *list) {
    if (lowerUrl.find(toLowerAscii(entry)) == std::string::npos) continue;
    *cancel = true;
    messages_.ShowForm("ShowMessage", "Access Denied to URL:", "1017", url);
    return;
  }
}

void UrlFilter::ReceiveDisallowedUrls(const MessageFields& fields) {
  disallowedUrls_.clear();
  auto count = toInt16(fields[2]);
  if (!count) {
    log_.write("url filter", "disallowed URL count is not a number: " + fields[2]);
    return;
  }
  std::set<std::string> keys;
  for (long i = 1; i <= *count && static_cast<std::size_t>(i) + 2 <= kLastMessageField; ++i) {
    const std::string& url = fields[static_cast<std::size_t>(i) + 2];
    if (keys.insert(toLowerAscii(url)).second) disallowedUrls_.push_back(url);
  }
}

}  // namespace ov
