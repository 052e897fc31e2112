#pragma once
// Stores the language data that the server pushes: the language's id,
// version and numbered words (command 23) and the font character set
// (command 24), in the per-user settings store. The character set also
// chooses the code page of the café's texts.
#include <cstdint>
#include <optional>

#include "app/services.h"
#include "config/settings.h"
#include "platform/ports/log.h"
#include "platform/ports/ui.h"

namespace ov {

inline constexpr const char* kLanguageApp = "Orvane Workstation";
inline constexpr const char* kWordsApp = "OVLang";
inline constexpr int kDefaultCodePage = 1252;

// The Windows code page of a font character set (0 ANSI, 238 Central
// European, 204 Cyrillic, ...); nullopt for one it does not know.
std::optional<int> codePageOfCharset(int charset);

class Language : public LanguageStore {
 public:
  // `ui` is told the code page in force.
  Language(Settings& settings, Ui& ui, Log& log) : settings_(settings), ui_(ui), log_(log) {}

  // f2 = N, f3 = language id, f4 = version, then N pairs of word number and
  // word text. When f2 is not a number the previous command's N applies.
  // Only words the message carries are stored; a shortfall is logged.
  void ReceiveLanguage(const MessageFields& fields) override;
  // f2 = character set number; stored, then the code page is applied.
  void ReceiveCharset(const MessageFields& fields) override;

  // The code page of the café's texts: the machine's setting `CodePage`
  // (NetConfig) when it is set, else the one of the stored character set,
  // else 1252.
  int CodePage();
  // Tells the user interface the code page; at start-up and on command 24.
  void ApplyCodePage();

  std::int16_t wordCount() const { return wordCount_; }

 private:
  void save(const char* application, const char* section, const std::string& key,
            const MessageFields& fields, std::size_t index);

  Settings& settings_;
  Ui& ui_;
  Log& log_;
  std::int16_t wordCount_ = 0;  // N, kept from one command 23 to the next
};

}  // namespace ov
