/*
 * Checks every navigation in the shell's browser windows against a list of disallowed URL
 * fragments and cancels the ones that match. CreateIECollection gets a window collection from the
 * factory and subscribes to its register and revoke events. Each registered window becomes an
 * OVWebBrowser whose before-navigate hook calls URLNavigation, and each revoked cookie drops its
 * entry. The fragments in force merge the profile's list with the server's list, and publish hands
 * them to the guard only when they differ from what was last handed over.
 */
#include "lockdown/url_filter.h"

#include <algorithm>
#include <set>

#include "app/convert.h"
#include "link/message_fields.h"
#include "lockdown/path_names.h"

namespace ov {

// Highest message field index read for URLs; entries whose index would pass it are not read.
constexpr std::size_t kLastMessageField = 300;

OVWebBrowser::OVWebBrowser(std::shared_ptr<ShellBrowser> browser, std::int32_t cookie, UrlFilter& filter)
    : Cookie(cookie), browser_(std::move(browser)) {
  handle_ = browser_->handle();
  // The hook holds a reference to the filter, so the filter must outlive this browser; the
  // destructor clears the hook.
  browser_->setBeforeNavigate(
      [&filter](const std::string& url, bool* cancel) { filter.URLNavigation(url, cancel); });
}

OVWebBrowser::~OVWebBrowser() { browser_->setBeforeNavigate(nullptr); }

OVWebBrowser* OVWebBrowsers::Add(std::shared_ptr<ShellBrowser> browser, std::int32_t cookie, UrlFilter& filter) {
  std::string key = std::to_string(cookie);
  // A repeated cookie returns the existing entry, so no second hook is set on the same window.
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
  // The old collection goes before the new one is made, so its handlers stop firing first.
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
  // The browser is read inside the registration callback, when the collection names the window
  // being registered; a null browser is not recorded.
  std::shared_ptr<ShellBrowser> browser = sw_->item();
  if (!browser) return;
  ieWindows_.Add(std::move(browser), cookie, *this);
}

void UrlFilter::windowRevoked(std::int32_t cookie) { ieWindows_.Remove(std::to_string(cookie)); }

std::vector<std::string> UrlFilter::effectiveList() const {
  std::vector<std::string> list = profile_.listTexts("DisallowedUrls").value_or(std::vector<std::string>{});
  list.insert(list.end(), disallowedUrls_.begin(), disallowedUrls_.end());
  std::set<std::string> seen;
  // Keeps the first spelling of each fragment: profile "Casino" and server "casino" leave only
  // "Casino", since the profile's list comes first.
  std::erase_if(list, [&](const std::string& entry) { return !seen.insert(toLowerAscii(entry)).second; });
  return list;
}

void UrlFilter::publish() {
  std::vector<std::string> list = effectiveList();
  // published_ starts empty, so the first publish always reaches the guard, even with an empty
  // list.
  if (published_ == list) return;
  guard_.setDisallowedUrls(list);
  published_ = std::move(list);
}

void UrlFilter::withdraw() {
  guard_.setDisallowedUrls({});
  // An empty list is recorded as published, so a later publish of an empty list does not call the
  // guard again.
  published_ = std::vector<std::string>{};
}

std::optional<std::string> UrlFilter::disallowedEntry(const std::string& url) const {
  if (url.empty()) return std::nullopt;
  const std::string lowerUrl = toLowerAscii(url);
  for (const std::string& entry : effectiveList())
    if (lowerUrl.find(toLowerAscii(entry)) != std::string::npos) return entry;
  return std::nullopt;
}

void UrlFilter::tellRefused(const std::string& url) {
  messages_.ShowForm("ShowMessage", "Access Denied to URL:", "1017", url);
}

void UrlFilter::URLNavigation(const std::string& url, bool* cancel) {
  if (!disallowedEntry(url)) return;
  *cancel = true;
  tellRefused(url);
}

void UrlFilter::ReceiveDisallowedUrls(const MessageFields& fields) {
  disallowedUrls_.clear();
  auto count = toInt16(fields[2]);
  // A count that is not a number leaves the server list empty, so the profile's list alone is
  // published.
  if (!count) {
    log_.write("url filter", "disallowed URL count is not a number: " + fields[2]);
    publish();
    return;
  }
  std::set<std::string> keys;
  // Both the count and the field limit stop the loop: a count of 400 reads up to i = 298, which is
  // field 300.
  for (long i = 1; i <= *count && static_cast<std::size_t>(i) + 2 <= kLastMessageField; ++i) {
    const std::string& url = fields[static_cast<std::size_t>(i) + 2];
    // Duplicates that differ only in letter case keep their first spelling.
    if (keys.insert(toLowerAscii(url)).second) disallowedUrls_.push_back(url);
  }
  publish();
}

}  // namespace ov
