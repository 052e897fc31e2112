#include "config/language.h"

#include "app/convert.h"
#include "link/message_fields.h"

namespace ov {
namespace {
constexpr const char* kWhere = "language";
}

// A field the message does not carry is not stored: an absent value must not
// overwrite a stored one.
void Language::save(const char* application, const char* section, const std::string& key,
                    const MessageFields& fields, std::size_t index) {
  if (index > fields.count()) {
    log_.write(kWhere, std::string("message has no field for ") + section + "\\" + key);
    return;
  }
  settings_.SaveSetting(application, section, key, fields[index]);
}

void Language::ReceiveLanguage(const MessageFields& f) {
  const char decimal = system_.decimalSeparator();
  if (auto n = toInt16(f[2], decimal))
    wordCount_ = *n;
  else
    log_.write(kWhere, "word count is not a number; using the previous count " + std::to_string(wordCount_));
  save(kLanguageApp, "Language", "LangID", f, 3);
  save(kLanguageApp, "Language", "LangVer", f, 4);

  int notNumbers = 0;
  for (int i = 1; i <= wordCount_; ++i) {
    const std::size_t numberField = 2 * static_cast<std::size_t>(i) + 3;
    if (numberField + 1 > f.count()) {
      log_.write(kWhere, "the message announces " + std::to_string(wordCount_) + " words but carries " +
                             std::to_string(i - 1) + "; the missing ones were not stored");
      break;
    }
    auto number = toDouble(f[numberField], decimal);
    if (!number) {
      ++notNumbers;
      continue;
    }
    const std::string key = signedStyle(*number);
    settings_.SaveSetting(kWordsApp, "LangWords", key, f[numberField + 1]);
    settings_.SaveSetting(kLanguageApp, "Translation", key, f[numberField + 1]);
  }
  if (notNumbers > 0)
    log_.write(kWhere, std::to_string(notNumbers) + " words with a word number that is not a number skipped");
}

void Language::ReceiveCharset(const MessageFields& f) {
  save(kLanguageApp, "Language", "LangFCharset", f, 2);
}

}  // namespace ov
