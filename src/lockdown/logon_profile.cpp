/*
 * Holds one parsed profile document and answers lookups on it. load() and loadText() replace the
 * document. The lookups and the static child and text helpers read it in document order and skip
 * text made only of white space.
 */
#include "lockdown/logon_profile.h"

namespace ov {
namespace {

bool isBlankText(pugi::xml_node n) {
  // Only parsed character data can be blank. An empty text node counts as blank; CDATA never does.
  if (n.type() != pugi::node_pcdata) return false;
  for (const char* p = n.value(); *p; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
  return true;
}

void appendText(pugi::xml_node n, std::string& out) {
  if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
    out += n.value();
    return;
  }
  for (pugi::xml_node c : n.children()) appendText(c, out);
}

}  // namespace

void LogonProfile::load(const std::string& url, std::function<void()> onComplete) {
  doc_.reset();
  // Each load gets a number, and a callback whose number is no longer the latest is dropped, so
  // only the last request fills the document or runs onComplete. The callback uses this, so the
  // profile must still exist when the loader answers.
  unsigned generation = ++generation_;
  loader_.load(url, [this, generation, url, onComplete = std::move(onComplete)](bool ok, std::string body) {
    if (generation != generation_) return;  // a newer profile was requested meanwhile
    if (!ok)
      log_.write("logon profile", "cannot load " + url);
    else if (!loadText(body))
      log_.write("logon profile", "the profile from " + url + " is not valid XML");
    if (onComplete) onComplete();
  });
}

bool LogonProfile::loadText(const std::string& xml) {
  doc_.reset();
  if (doc_.load_string(xml.c_str())) return true;
  // Reset again so that a failed parse leaves an empty document, whatever load_string kept.
  doc_.reset();
  return false;
}

pugi::xml_node LogonProfile::firstElement(const char* name) const {
  return doc_.find_node([name](pugi::xml_node n) {
    return n.type() == pugi::node_element && std::string_view(n.name()) == name;
  });
}

std::optional<std::vector<std::string>> LogonProfile::listTexts(const char* name) const {
  pugi::xml_node list = firstElement(name);
  if (!list) return std::nullopt;
  std::vector<std::string> texts;
  for (pugi::xml_node c : childNodes(list)) texts.push_back(text(c));
  return texts;
}

std::vector<pugi::xml_node> LogonProfile::childNodes(pugi::xml_node node) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node c : node.children())
    if (!isBlankText(c)) out.push_back(c);
  return out;
}

std::string LogonProfile::text(pugi::xml_node node) {
  std::string out;
  appendText(node, out);
  return out;
}

}  // namespace ov
