/*
 * Fetches each URL on a detached thread of its own and delivers the answer on the event loop's
 * thread. load files the callback in waiting_ under a fresh id. The thread stores its Result in
 * the shared map under the shared mutex and posts that id to the loop's window. The handler
 * registered in the constructor then calls arrived, which takes the result and then the callback.
 */
#include "platform/win32/client/win32_xml_loader.h"

#include <windows.h>
#include <wininet.h>

#include <thread>

namespace ov::win32 {
namespace {

// A body that grows past 4 MiB makes the fetch fail, and load then clears whatever was read.
constexpr std::size_t kMaxBody = 4 * 1024 * 1024;

// The body of a successful (2xx) answer; nothing on any failure.
bool fetch(const std::wstring& url, std::string& body) {
  HINTERNET session = InternetOpenW(L"ovclient", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!session) return false;
  bool ok = false;
  const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI |
                      INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTH;
  if (HINTERNET request = InternetOpenUrlW(session, url.c_str(), nullptr, 0, flags, 0)) {
    DWORD status = 0, size = sizeof status;
    // Only URLs starting with "http" have a status code to check; for any other scheme, a request
    // that opened is enough.
    const bool http = url.rfind(L"http", 0) == 0;
    if (!http || (HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
                  status >= 200 && status < 300)) {
      char buffer[8192];
      DWORD read = 0;
      ok = true;
      while (InternetReadFile(request, buffer, sizeof buffer, &read) && read > 0) {
        body.append(buffer, read);
        if (body.size() > kMaxBody) {
          ok = false;
          break;
        }
      }
    }
    InternetCloseHandle(request);
  }
  InternetCloseHandle(session);
  return ok;
}

}  // namespace

Win32XmlLoader::Win32XmlLoader(Win32EventLoop& loop, const AnsiText& text) : loop_(loop), text_(text) {
  message_ = loop_.addHandler([this](WPARAM id, LPARAM) { arrived(static_cast<unsigned>(id)); });
}

Win32XmlLoader::~Win32XmlLoader() {
  // A fetch still under way finishes into its shared result and its
  // message goes nowhere.
  loop_.removeHandler(message_);
}

void Win32XmlLoader::load(const std::string& url, std::function<void(bool ok, std::string body)> done) {
  const unsigned id = nextId_++;
  waiting_[id] = std::move(done);
  const HWND window = loop_.window();
  const UINT message = message_;
  // The thread holds its own references to the mutex and the result map, and copies of the id,
  // window and message; it never touches this.
  std::thread([url = text_.toWide(url), id, window, message, mutex = mutex_, results = results_] {
    Result r;
    r.ok = fetch(url, r.body);
    if (!r.ok) r.body.clear();
    {
      std::lock_guard<std::mutex> lock(*mutex);
      (*results)[id] = std::move(r);
    }
    PostMessageW(window, message, id, 0);
  }).detach();
}

void Win32XmlLoader::arrived(unsigned id) {
  Result r;
  {
    std::lock_guard<std::mutex> lock(*mutex_);
    auto it = results_->find(id);
    if (it == results_->end()) return;
    r = std::move(it->second);
    results_->erase(it);
  }
  auto it = waiting_.find(id);
  if (it == waiting_.end()) return;
  auto done = std::move(it->second);
  waiting_.erase(it);
  // The entry is erased before the call, so the callback may call load again without disturbing
  // waiting_.
  done(r.ok, std::move(r.body));
}

}  // namespace ov::win32
