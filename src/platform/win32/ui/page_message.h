#pragma once
// What the page side of the bridge sends through the web view, as text:
// "click <json>", "contextmenu", "keydown", "mousemove". The JSON is the same
// snapshot as on every platform; text is converted to the core's code page.
#include <map>
#include <optional>
#include <string>

#include "platform/ports/ui.h"
#include "platform/win32/ansi_text.h"

namespace ov::win32 {

struct PageMessage {
  enum class Kind { Click, ContextMenu, KeyDown, MouseMove };
  Kind kind = Kind::Click;
  ClickSnapshot click;
};

// `message` is "<secret> <what>"; nothing for a message without the secret
// (a page's own script posted it), one that is not one of the four, or a
// click whose snapshot does not parse. An empty secret hears nothing.
std::optional<PageMessage> parsePageMessage(const std::wstring& message, const std::wstring& secret,
                                            const AnsiText& text);
// A JSON object of strings ({"a":"b"}); values of other types are left out.
// Nothing when it does not parse.
std::optional<std::map<std::wstring, std::wstring>> parseStringObject(const std::wstring& json);
// A JSON string literal's text ("\"a\\nb\"" -> "a\nb"); nothing when it is not one.
std::optional<std::wstring> parseJsonString(const std::wstring& json);
// `text` as a JSON string literal.
std::wstring jsonString(const std::wstring& text);

}  // namespace ov::win32
