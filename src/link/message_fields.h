#pragma once
// The fields of one message: text split at "|", numbered from 1.
#include <string>
#include <string_view>
#include <vector>

namespace ov {

class MessageFields {
 public:
  MessageFields() = default;
  // Splits at every "|"; a final "|" opens one more, empty field.
  explicit MessageFields(std::string_view message);
  // Field i (1-based); a field the message does not carry reads as empty text.
  const std::string& operator[](std::size_t i) const;
  std::size_t count() const { return fields_.size(); }

 private:
  std::vector<std::string> fields_;
};

}  // namespace ov
