#pragma once
// The workstation's logon profile (ovDom): an XML document from the café
// server with the lists Policies, DisallowedApplications and DisallowedUrls.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "platform/ports/log.h"
#include "platform/ports/xml_loader.h"

namespace ov {

class LogonProfile {
 public:
  LogonProfile(XmlLoader& loader, Log& log) : loader_(loader), log_(log) {}

  // Starts a new document: the current one is dropped at once, then `url` is
  // loaded in the background. `onComplete` runs when the load is over, also
  // when it failed (the document then stays empty). A load replaced by a
  // later one never completes.
  void load(const std::string& url, std::function<void()> onComplete);
  // Replaces the document with `xml` at once; false (and empty) when it does
  // not parse.
  bool loadText(const std::string& xml);

  // The first element of that name in document order; null when none.
  pugi::xml_node firstElement(const char* name) const;
  // The texts of the child nodes of the first element of that name;
  // nullopt when the document has no such element.
  std::optional<std::vector<std::string>> listTexts(const char* name) const;

  // Child nodes as the profile counts them: text made only of white space is
  // not a node.
  static std::vector<pugi::xml_node> childNodes(pugi::xml_node node);
  // The whole text content of a node.
  static std::string text(pugi::xml_node node);

 private:
  XmlLoader& loader_;
  Log& log_;
  pugi::xml_document doc_;
  unsigned generation_ = 0;
};

}  // namespace ov
