/*
 * Splits the message once, copying each field into its own string, so later reads by number are
 * just an index.
 */
#include "link/message_fields.h"

namespace ov {

MessageFields::MessageFields(std::string_view message) {
  fields_.reserve(20);
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = message.find('|', start);
    if (bar == std::string_view::npos) {
      fields_.emplace_back(message.substr(start));
      break;
    }
    fields_.emplace_back(message.substr(start, bar - start));
    start = bar + 1;
  }
}

const std::string& MessageFields::operator[](std::size_t i) const {
  static const std::string empty;
  // Index 0 and any index past the last field return the static empty string, so the reference
  // stays valid. For example, "a|b|" has 3 fields, and both [3] and [4] read as empty.
  return i >= 1 && i <= fields_.size() ? fields_[i - 1] : empty;
}

}  // namespace ov
