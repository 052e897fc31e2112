/*
 * Turns the text the page posts through the web view into a PageMessage: the secret prefix is
 * checked and removed, the rest picks one of four kinds, and a click's JSON goes through a small
 * recursive Reader into DomNode paths and field maps, with text converted by AnsiText. The same
 * Reader also serves parseStringObject and parseJsonString, while jsonString goes the other way
 * and writes a literal. A Reader keeps a reference to its input and an index into it, so the
 * string must outlive it, and each parse makes a fresh one.
 */
#include "platform/win32/ui/page_message.h"

#include <cwctype>
#include <memory>
#include <vector>

namespace ov::win32 {
namespace {

// Path nodes beyond this count are dropped; the click itself is still taken.
constexpr std::size_t kMaxPath = 102;
// value(0) is the top level, so a document nested more than sixteen levels below it fails as a
// whole, which bounds the recursion.
constexpr int kMaxDepth = 16;

// A small JSON reader for the snapshot: objects, arrays and strings are
// kept; numbers, true, false and null are read and dropped.
struct Value {
  enum class Type { Other, String, Array, Object } type = Type::Other;
  std::wstring text;
  std::vector<Value> items;
  std::vector<std::pair<std::wstring, Value>> members;
};

class Reader {
 public:
  explicit Reader(const std::wstring& s) : s_(s) {}

  // The whole input must be one value with only white space after it, so "{} x" gives nothing.
  std::optional<Value> document() {
    auto v = value(0);
    skipSpace();
    if (!v || at_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  void skipSpace() {
    while (at_ < s_.size() && std::iswspace(s_[at_])) ++at_;
  }
  // It skips white space before it looks, so callers need not.
  bool take(wchar_t c) {
    skipSpace();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  std::optional<Value> value(int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    skipSpace();
    if (at_ >= s_.size()) return std::nullopt;
    Value v;
    const wchar_t c = s_[at_];
    if (c == L'"') {
      auto text = string();
      if (!text) return std::nullopt;
      v.type = Value::Type::String;
      v.text = std::move(*text);
    } else if (c == L'[') {
      ++at_;
      v.type = Value::Type::Array;
      // "[]" is taken here. Otherwise items follow, split by commas, until ']'; a trailing comma
      // fails, because value() then meets ']'.
      if (!take(L']')) {
        do {
          auto item = value(depth + 1);
          if (!item) return std::nullopt;
          v.items.push_back(std::move(*item));
        } while (take(L','));
        if (!take(L']')) return std::nullopt;
      }
    } else if (c == L'{') {
      ++at_;
      v.type = Value::Type::Object;
      if (!take(L'}')) {
        do {
          // string() does not skip white space itself.
          skipSpace();
          auto key = string();
          if (!key || !take(L':')) return std::nullopt;
          auto member = value(depth + 1);
          if (!member) return std::nullopt;
          v.members.emplace_back(std::move(*key), std::move(*member));
        } while (take(L','));
        if (!take(L'}')) return std::nullopt;
      }
    } else {
      // A bare word is letters, digits and "-+."; "-12.5e3" is read as one word, taken as a number
      // because it starts with '-', and dropped. An empty word, such as a stray '}', fails.
      const std::size_t start = at_;
      while (at_ < s_.size() && (std::iswalnum(s_[at_]) || s_[at_] == L'-' || s_[at_] == L'+' || s_[at_] == L'.'))
        ++at_;
      const std::wstring word = s_.substr(start, at_ - start);
      const bool number = !word.empty() && (std::iswdigit(word[0]) || word[0] == L'-');
      if (!number && word != L"true" && word != L"false" && word != L"null") return std::nullopt;
    }
    return v;
  }

  std::optional<std::wstring> string() {
    if (at_ >= s_.size() || s_[at_] != L'"') return std::nullopt;
    ++at_;
    std::wstring out;
    while (at_ < s_.size()) {
      const wchar_t c = s_[at_++];
      if (c == L'"') return out;
      if (c != L'\\') {
        out += c;
        continue;
      }
      if (at_ >= s_.size()) return std::nullopt;
      const wchar_t e = s_[at_++];
      switch (e) {
        case L'"': case L'\\': case L'/': out += e; break;
        case L'b': out += L'\b'; break;
        case L'f': out += L'\f'; break;
        case L'n': out += L'\n'; break;
        case L'r': out += L'\r'; break;
        case L't': out += L'\t'; break;
        // Four hex digits make one UTF-16 unit, and a pair of escapes gives a surrogate pair.
        case L'u': {
          if (at_ + 4 > s_.size()) return std::nullopt;
          unsigned code = 0;
          for (int i = 0; i < 4; ++i) {
            const wchar_t h = s_[at_++];
            if (!std::iswxdigit(h)) return std::nullopt;
            // For 'B', towlower gives 'b', and 'b' - 'a' + 10 is 11.
            code = code * 16 + (std::iswdigit(h) ? h - L'0' : (std::towlower(h) - L'a' + 10));
          }
          out += static_cast<wchar_t>(code);  // UTF-16, as the web view speaks
          break;
        }
        default: return std::nullopt;
      }
    }
    // Input that ends before the closing quote fails.
    return std::nullopt;
  }

  const std::wstring& s_;
  std::size_t at_ = 0;
};

// The first member with the name wins.
const Value* member(const Value& object, const wchar_t* name) {
  for (const auto& [key, v] : object.members)
    if (key == name) return &v;
  return nullptr;
}

// This works byte by byte after conversion, so the attribute names "ID" and "id" share one key.
std::string lowerAnsi(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<ClickSnapshot> parseClick(const std::wstring& json, const AnsiText& text) {
  auto root = Reader(json).document();
  if (!root || root->type != Value::Type::Object) return std::nullopt;
  ClickSnapshot snapshot;
  // A missing path, or one that is not an array, leaves the path empty and does not fail; nodes
  // that are not objects are skipped.
  if (const Value* path = member(*root, L"path"); path && path->type == Value::Type::Array) {
    for (const Value& node : path->items) {
      if (snapshot.path.size() >= kMaxPath) break;
      if (node.type != Value::Type::Object) continue;
      DomNode dom;
      if (const Value* id = member(node, L"id"); id && id->type == Value::Type::String) dom.id = text.fromWide(id->text);
      // When an attribute name appears twice, the later value overwrites the earlier one in the
      // map.
      if (const Value* attributes = member(node, L"attributes"); attributes && attributes->type == Value::Type::Object)
        for (const auto& [name, v] : attributes->members)
          if (v.type == Value::Type::String) dom.attributes[lowerAnsi(text.fromWide(name))] = text.fromWide(v.text);
      snapshot.path.push_back(std::move(dom));
    }
  }
  // Field values that are not strings are left out, and a later duplicate name overwrites an
  // earlier one.
  if (const Value* fields = member(*root, L"fields"); fields && fields->type == Value::Type::Object)
    for (const auto& [name, v] : fields->members)
      if (v.type == Value::Type::String) snapshot.fields[text.fromWide(name)] = text.fromWide(v.text);
  return snapshot;
}

}  // namespace

std::optional<PageMessage> parsePageMessage(const std::wstring& signedMessage, const std::wstring& secret,
                                            const AnsiText& text) {
  // With secret "ab", "ab keydown" passes, while "abc" fails at the space. Because the size must
  // be larger, the space can always be indexed; "ab " leaves an empty message, which the else
  // below rejects.
  if (secret.empty() || signedMessage.size() <= secret.size() || signedMessage.compare(0, secret.size(), secret) != 0 ||
      signedMessage[secret.size()] != L' ')
    return std::nullopt;
  const std::wstring message = signedMessage.substr(secret.size() + 1);
  PageMessage m;
  if (message == L"contextmenu") {
    m.kind = PageMessage::Kind::ContextMenu;
  } else if (message == L"keydown") {
    m.kind = PageMessage::Kind::KeyDown;
  } else if (message == L"mousemove") {
    m.kind = PageMessage::Kind::MouseMove;
  } else if (message.rfind(L"click ", 0) == 0) {
    // Six is the length of "click ".
    auto click = parseClick(message.substr(6), text);
    if (!click) return std::nullopt;
    m.click = std::move(*click);
  } else {
    return std::nullopt;
  }
  return m;
}

std::optional<std::map<std::wstring, std::wstring>> parseStringObject(const std::wstring& json) {
  auto root = Reader(json).document();
  if (!root || root->type != Value::Type::Object) return std::nullopt;
  std::map<std::wstring, std::wstring> out;
  // A later duplicate key overwrites the earlier one.
  for (const auto& [key, v] : root->members)
    if (v.type == Value::Type::String) out[key] = v.text;
  return out;
}

std::optional<std::wstring> parseJsonString(const std::wstring& json) {
  auto root = Reader(json).document();
  if (!root || root->type != Value::Type::String) return std::nullopt;
  return root->text;
}

std::wstring jsonString(const std::wstring& text) {
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\') {
      out += L'\\';
      out += c;
    } else if (c < 0x20 || c == 0x2028 || c == 0x2029) {
      wchar_t hex[8];
      // Eight wide characters hold the six of the escape and the terminator.
      swprintf(hex, 8, L"\\u%04x", static_cast<unsigned>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out + L"\"";
}

}  // namespace ov::win32
