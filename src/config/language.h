#pragma once
// Stores the language data that the server pushes: the language's id,
// version and numbered words (command 23) and the font character set
// (command 24), in the per-user settings store.
#include <cstdint>

#include "app/services.h"
#include "config/settings.h"
#include "platform/ports/log.h"
#include "platform/ports/system_info.h"

namespace ov {

inline constexpr const char* kLanguageApp = "Orvane Workstation";
inline constexpr const char* kWordsApp = "OVLang";

class Language : public LanguageStore {
 public:
  // `system` gives the locale's decimal separator for reading numbers.
  Language(Settings& settings, SystemInfo& system, Log& log)
      : settings_(settings), system_(system), log_(log) {}

  // f2 = N, f3 = language id, f4 = version, then N pairs of word number and
  // word text. When f2 is not a number the previous command's N applies.
  // Only words the message carries are stored; a shortfall is logged.
  void ReceiveLanguage(const MessageFields& fields) override;
  // f2 = character set number.
  void ReceiveCharset(const MessageFields& fields) override;

  std::int16_t wordCount() const { return wordCount_; }

 private:
  void save(const char* application, const char* section, const std::string& key,
            const MessageFields& fields, std::size_t index);

  Settings& settings_;
  SystemInfo& system_;
  Log& log_;
  std::int16_t wordCount_ = 0;  // N, kept from one command 23 to the next
};

}  // namespace ov
