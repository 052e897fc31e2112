/*
 * Stores the server's language pushes in the per-user settings and derives the code page of the
 * café's texts. Both receivers write through the save helper, which skips fields the message
 * lacks; ReceiveCharset then reapplies the code page. That page is chosen from the machine
 * setting, the stored character set or 1252.
 */
#include "config/language.h"

#include "app/convert.h"
#include "link/message_fields.h"

namespace ov {
namespace {
constexpr const char* kWhere = "language";
}

std::optional<int> codePageOfCharset(int charset) {
  switch (charset) {
    case 0: return 1252;    // ANSI
    case 238: return 1250;  // Central European
    case 204: return 1251;  // Cyrillic
    case 161: return 1253;  // Greek
    case 162: return 1254;  // Turkish
    case 177: return 1255;  // Hebrew
    case 178: return 1256;  // Arabic
    case 186: return 1257;  // Baltic
    case 163: return 1258;  // Vietnamese
    case 222: return 874;   // Thai
    case 128: return 932;   // Japanese
    case 129: return 949;   // Korean
    case 134: return 936;   // Simplified Chinese
    case 136: return 950;   // Traditional Chinese
    default: return std::nullopt;
  }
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
  // On a failed conversion wordCount_ keeps the previous message's count, starting at 0, so a bad
  // count in the first message stores no words.
  if (auto n = toInt16(f[2]))
    wordCount_ = *n;
  else
    log_.write(kWhere, "word count is not a number; using the previous count " + std::to_string(wordCount_));
  save(kLanguageApp, "Language", "LangID", f, 3);
  save(kLanguageApp, "Language", "LangVer", f, 4);

  int notNumbers = 0;
  for (int i = 1; i <= wordCount_; ++i) {
    // Word i's number sits at field 2i+3 and its text right after: word 1 uses fields 5 and 6,
    // word 2 uses fields 7 and 8.
    const std::size_t numberField = 2 * static_cast<std::size_t>(i) + 3;
    // Stops at the first word whose text field lies past count; the words before it are already
    // saved.
    if (numberField + 1 > f.count()) {
      log_.write(kWhere, "the message announces " + std::to_string(wordCount_) + " words but carries " +
                             std::to_string(i - 1) + "; the missing ones were not stored");
      break;
    }
    auto number = toDouble(f[numberField]);
    if (!number) {
      ++notNumbers;
      continue;
    }
    // The key is the number as rendered by signedStyle, and the same text is written under both
    // LangWords and Translation.
    const std::string key = signedStyle(*number);
    settings_.SaveSetting(kWordsApp, "LangWords", key, f[numberField + 1]);
    settings_.SaveSetting(kLanguageApp, "Translation", key, f[numberField + 1]);
  }
  if (notNumbers > 0)
    log_.write(kWhere, std::to_string(notNumbers) + " words with a word number that is not a number skipped");
}

void Language::ReceiveCharset(const MessageFields& f) {
  save(kLanguageApp, "Language", "LangFCharset", f, 2);
  ApplyCodePage();
}

int Language::CodePage() {
  const std::string setting = settings_.GetConfigValue("NetConfig", "CodePage", "");
  if (!setting.empty()) {
    // A CodePage setting that is zero, negative or not a number is logged and ignored, falling
    // through to the character set.
    if (auto page = toInt32(setting); page && *page > 0) return *page;
    log_.write(kWhere, "the setting CodePage \"" + setting + "\" is not a code page; it is not used");
  }
  const auto charsetText = settings_.GetSetting(kLanguageApp, "Language", "LangFCharset");
  if (!charsetText) return kDefaultCodePage;
  const auto charset = toInt32(*charsetText);
  // A stored character set that is not a number, or is not in codePageOfCharset's table, is logged
  // and gives 1252; a stored 238 gives 1250.
  const auto page = charset ? codePageOfCharset(*charset) : std::nullopt;
  if (page) return *page;
  log_.write(kWhere, "character set \"" + *charsetText + "\" has no known code page; using " +
                         std::to_string(kDefaultCodePage));
  return kDefaultCodePage;
}

void Language::ApplyCodePage() {
  const int page = CodePage();
  if (!ui_.setCodePage(page))
    log_.write(kWhere, "code page " + std::to_string(page) + " cannot be converted; texts keep the code page in use");
}

}  // namespace ov
