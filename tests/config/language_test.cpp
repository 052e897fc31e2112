/*
 * Feeds language (23) and charset (24) messages to Language and reads back what was stored. A
 * language message carries a count, the language ID, the version, then key and word pairs. Each
 * word goes into two tables that must agree. The charset picks the UI code page through a table,
 * and a machine CodePage setting overrides it. The stored charset is applied again after a
 * restart.
 */
#include "config/language.h"

#include <gtest/gtest.h>

#include "link/message_fields.h"
#include "platform/fake/fake_platform.h"

namespace ov {
namespace {

struct LanguageTest : ::testing::Test {
  fake::FakePlatform fake;
  Settings settings{fake.registry, fake.log};
  Language language{settings, fake.ui, fake.log};

  std::optional<std::string> word(const std::string& key) {
    // Both tables must hold the same word. The EXPECT flags any divergence, and the first table's
    // value is returned.
    auto a = settings.GetSetting("OVLang", "LangWords", key);
    auto b = settings.GetSetting("Orvane Workstation", "Translation", key);
    EXPECT_EQ(a, b) << key;
    return a;
  }
  std::optional<std::string> lang(const std::string& key) {
    return settings.GetSetting("Orvane Workstation", "Language", key);
  }
};

TEST_F(LanguageTest, StoresIdVersionAndWordsInBothTables) {
  language.ReceiveLanguage(MessageFields("23|2|7|3|1000|Close|1001|Open|"));
  EXPECT_EQ(lang("LangID"), "7");
  EXPECT_EQ(lang("LangVer"), "3");
  EXPECT_EQ(word(" 1000"), "Close");
  EXPECT_EQ(word(" 1001"), "Open");
  // The key is stored with a leading space for non-negative numbers, so the bare "1000" is never
  // written.
  EXPECT_EQ(word("1000"), std::nullopt);
}

TEST_F(LanguageTest, WordKeysUseTheSignedStyle) {
  // "-5" keeps its minus sign, " 12 " is trimmed to 12 before formatting, and "x" is skipped and
  // logged.
  language.ReceiveLanguage(MessageFields("23|4|1|1|-5|minus|1.5|half| 12 |blank|x|bad|"));
  EXPECT_EQ(word("-5"), "minus");
  EXPECT_EQ(word(" 1.5"), "half");
  EXPECT_EQ(word(" 12"), "blank");
  EXPECT_EQ(word("x"), std::nullopt);
  EXPECT_TRUE(fake.log.contains("not a number"));
}

TEST_F(LanguageTest, TheCharsetChoosesTheCodePage) {
  // Each pair is a charset and the code page the test expects for it.
  const std::pair<int, int> table[] = {{0, 1252},   {238, 1250}, {204, 1251}, {161, 1253}, {162, 1254},
                                       {177, 1255}, {178, 1256}, {186, 1257}, {163, 1258}, {222, 874},
                                       {128, 932},  {129, 949},  {134, 936},  {136, 950}};
  for (auto [charset, page] : table) {
    language.ReceiveCharset(MessageFields("24|" + std::to_string(charset) + "|"));
    EXPECT_EQ(fake.ui.codePage, page) << charset;
  }
  EXPECT_FALSE(fake.log.contains("code page"));
  // One the table does not know, or not a number: the default.
  for (const char* unknown : {"24|2|", "24|x|"}) {
    // Switching to 238 first means the move back to 1252 shows that the default was actually
    // applied.
    language.ReceiveCharset(MessageFields("24|238|"));
    language.ReceiveCharset(MessageFields(unknown));
    EXPECT_EQ(fake.ui.codePage, 1252) << unknown;
  }
  EXPECT_TRUE(fake.log.contains("has no known code page"));
}

TEST_F(LanguageTest, TheMachineSettingOverridesTheCharsetAndTheCharsetOutlivesARestart) {
  language.ReceiveCharset(MessageFields("24|204|"));
  settings.SaveConfigValue("NetConfig", "CodePage", "1257");
  language.ApplyCodePage();
  EXPECT_EQ(fake.ui.codePage, 1257);
  // A value that is not a code page is ignored, so the charset's 1251 (from 204) applies again,
  // and the bad value is logged.
  settings.SaveConfigValue("NetConfig", "CodePage", "baltic");  // not a code page: not used
  language.ApplyCodePage();
  EXPECT_EQ(fake.ui.codePage, 1251);
  EXPECT_TRUE(fake.log.contains("CodePage"));

  settings.SaveConfigValue("NetConfig", "CodePage", "");
  fake.ui.codePage = 1252;
  // A new Language has no charset message. It gets 1251 from the stored LangFCharset.
  Language afterRestart{settings, fake.ui, fake.log};
  afterRestart.ApplyCodePage();
  EXPECT_EQ(fake.ui.codePage, 1251);

  // A code page the user interface cannot convert leaves the one in use.
  fake.ui.refusedCodePage = 1250;
  afterRestart.ReceiveCharset(MessageFields("24|238|"));
  EXPECT_EQ(fake.ui.codePage, 1251);
  EXPECT_TRUE(fake.log.contains("cannot be converted"));
}

TEST_F(LanguageTest, LaterWordsOverwriteAndOthersStay) {
  language.ReceiveLanguage(MessageFields("23|2|7|3|1000|Close|1001|Open|"));
  language.ReceiveLanguage(MessageFields("23|1|7|4|1000|Shut|"));
  EXPECT_EQ(word(" 1000"), "Shut");
  EXPECT_EQ(word(" 1001"), "Open");
  EXPECT_EQ(lang("LangVer"), "4");
}

TEST_F(LanguageTest, ACountThatIsNotANumberKeepsThePreviousOne) {
  language.ReceiveLanguage(MessageFields("23|1|7|3|1|a|"));
  // "many" is not a number, so the previous count of 1 is reused. Only the pair "2|b" is read.
  // "3|c" is never stored, but LangID still becomes 8.
  language.ReceiveLanguage(MessageFields("23|many|8|1|2|b|3|c|"));
  EXPECT_EQ(language.wordCount(), 1);
  EXPECT_EQ(lang("LangID"), "8");
  EXPECT_EQ(word(" 2"), "b");
  EXPECT_EQ(word(" 3"), std::nullopt);
}

TEST_F(LanguageTest, StoresOnlyTheWordsTheMessageCarries) {
  language.ReceiveLanguage(MessageFields("23|3|7|3|1|one|2|two|"));
  // The count of 200 outnumbers the one pair carried. The words that are present are stored and
  // the mismatch is logged.
  language.ReceiveLanguage(MessageFields("23|200|7|3|5|five"));
  EXPECT_EQ(word(" 1"), "one");
  EXPECT_EQ(word(" 2"), "two");
  EXPECT_EQ(word(" 5"), "five");
  EXPECT_TRUE(fake.log.contains("announces 200 words but carries 1"));
  // A count larger than the old field table allowed: every word is kept.
  std::string message = "23|200|7|3|";
  // 200 real pairs, so keys past 149 must also be stored.
  for (int i = 1; i <= 200; ++i) message += std::to_string(i) + "|w" + std::to_string(i) + "|";
  language.ReceiveLanguage(MessageFields(message));
  EXPECT_EQ(word(" 149"), "w149");
  EXPECT_EQ(word(" 200"), "w200");
}

TEST_F(LanguageTest, AbsentFieldsDoNotOverwriteStoredValues) {
  // The second message ends right after its count, so the ID and version from the first message
  // stay.
  language.ReceiveLanguage(MessageFields("23|0|7|3|"));
  language.ReceiveLanguage(MessageFields("23|0"));
  EXPECT_EQ(lang("LangID"), "7");
  EXPECT_EQ(lang("LangVer"), "3");
}

TEST_F(LanguageTest, CharsetIsStored) {
  language.ReceiveCharset(MessageFields("24|238|"));
  EXPECT_EQ(lang("LangFCharset"), "238");
  // A charset message without a value leaves the stored 238 in place.
  language.ReceiveCharset(MessageFields("24"));
  EXPECT_EQ(lang("LangFCharset"), "238");
}

}  // namespace
}  // namespace ov
