#pragma once
// Watching the system's browser windows and refusing navigation to URLs
// that the logon profile disallows.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/services.h"
#include "lockdown/logon_profile.h"
#include "platform/ports/guard.h"
#include "platform/ports/log.h"
#include "platform/ports/shell_windows.h"

namespace ov {

class MessageFields;
class UrlFilter;

// One watched browser window. While it lives, its navigations are checked.
class OVWebBrowser {
 public:
  OVWebBrowser(std::shared_ptr<ShellBrowser> browser, std::int32_t cookie, UrlFilter& filter);
  ~OVWebBrowser();
  OVWebBrowser(const OVWebBrowser&) = delete;
  OVWebBrowser& operator=(const OVWebBrowser&) = delete;

  std::int32_t Cookie = 0;
  Hwnd WBHandle() const { return handle_; }
  const std::shared_ptr<ShellBrowser>& WBctl() const { return browser_; }

 private:
  std::shared_ptr<ShellBrowser> browser_;
  Hwnd handle_ = 0;
};

// The watched windows, keyed by decimal cookie, in insertion order.
class OVWebBrowsers {
 public:
  // A cookie already present keeps its older entry; returns the entry.
  OVWebBrowser* Add(std::shared_ptr<ShellBrowser> browser, std::int32_t cookie, UrlFilter& filter);
  OVWebBrowser* Item(const std::string& key) const;
  std::size_t Count() const { return entries_.size(); }
  void Remove(const std::string& key);
  void clear() { entries_.clear(); }

 private:
  std::vector<std::pair<std::string, std::unique_ptr<OVWebBrowser>>> entries_;
};

class UrlFilter {
 public:
  UrlFilter(ShellWindowsFactory& factory, LogonProfile& profile, MessageDialog& messages, Guard& guard, Log& log)
      : factory_(factory), profile_(profile), messages_(messages), guard_(guard), log_(log) {}

  // Starts watching anew: windows open already are not added; windows
  // watched so far stay watched.
  void CreateIECollection();
  // Stops watching and drops every watched window.
  void release();

  // Sets *cancel and tells the customer when the URL contains an entry of
  // the disallowed lists (any letter case).
  void URLNavigation(const std::string& url, bool* cancel);
  // The first entry of the disallowed lists that the URL contains.
  std::optional<std::string> disallowedEntry(const std::string& url) const;
  // Tells the customer that the URL was refused.
  void tellRefused(const std::string& url);
  // Server command 31: a new list of URLs each time, keys without regard to
  // letter case. Checked after the profile's list and given to the
  // customer's browsers with it.
  void ReceiveDisallowedUrls(const MessageFields& fields);
  const std::vector<std::string>& DisallowedUrls() const { return disallowedUrls_; }

  // The fragments in force: the profile's DisallowedUrls list, then the
  // server's list, each fragment once (any letter case).
  std::vector<std::string> effectiveList() const;
  // Hands the list in force to the customer's browsers when it changed.
  void publish();
  // The default policy: the customer's browsers lose the client's entries.
  void withdraw();

  OVWebBrowsers& IEWindows() { return ieWindows_; }

 private:
  void windowRegistered(std::int32_t cookie);
  void windowRevoked(std::int32_t cookie);

  ShellWindowsFactory& factory_;
  LogonProfile& profile_;
  MessageDialog& messages_;
  Guard& guard_;
  Log& log_;
  std::unique_ptr<ShellWindows> sw_;
  OVWebBrowsers ieWindows_;
  std::vector<std::string> disallowedUrls_;
  std::optional<std::vector<std::string>> published_;  // as last given to the browsers
};

}  // namespace ov
