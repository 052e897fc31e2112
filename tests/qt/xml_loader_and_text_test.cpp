/*
 * Tests QtXmlLoader fetching a body from the test HTTP server, fromAnsi and toAnsi converting
 * between Qt strings and bytes in the selected code page, and virtualKey and shiftState mapping Qt
 * keys and modifiers to numbers. fetch() turns the asynchronous load into a wait on the event
 * loop.
 */
#include <gtest/gtest.h>

#include "http_server.h"
#include "platform/qt/ansi_text.h"
#include "platform/qt/key_codes.h"
#include "platform/qt/qt_xml_loader.h"
#include "wait.h"

namespace ov::qt {
namespace {

using test::waitUntil;

struct Result {
  bool done = false, ok = false;
  std::string body;
};

// The callback writes into r by reference. load() must call it later rather than inside, so the
// loop runs until done is set or waitUntil times out.
Result fetch(QtXmlLoader& loader, const std::string& url) {
  Result r;
  loader.load(url, [&](bool ok, std::string body) {
    r.done = true;
    r.ok = ok;
    r.body = std::move(body);
  });
  EXPECT_FALSE(r.done);  // never inside load
  EXPECT_TRUE(waitUntil([&] { return r.done; }));
  return r;
}

TEST(QtXmlLoader, LoadsTheBodyAndFailsOnHttpErrorsAndUnreachableServers) {
  test::HttpServer server;
  server.page("/ws/wsLogonProfile.asp", "<Profile><Policies/></Profile>");
  QtXmlLoader loader;

  // The server drops the query before matching, so this URL still finds the page.
  Result ok = fetch(loader, server.url("/ws/wsLogonProfile.asp?wsName=PC1"));
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.body, "<Profile><Policies/></Profile>");

  // An unregistered path gets the server's 404 page, and the loader reports failure with an empty
  // body rather than passing that page on.
  Result missing = fetch(loader, server.url("/ws/none.asp"));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.body, "");

  // Port 1 on loopback has no listener here, so the connection fails.
  Result unreachable = fetch(loader, "http://127.0.0.1:1/ws/x.asp");
  EXPECT_FALSE(unreachable.ok);
}

TEST(AnsiText, EveryDefinedByteRoundTripsAndOtherTextBecomesQuestionMarks) {
  // Byte 0 is left out of the loop; an embedded NUL is checked below through the 3-byte "a\0b".
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(toAnsi(fromAnsi(byte)), byte) << b;
  }
  EXPECT_EQ(fromAnsi("\x80\x9F\xE9"), QString::fromUtf8("€Ÿé"));
  // A character outside the page becomes one "?". The emoji is two UTF-16 units but still yields a
  // single "?".
  EXPECT_EQ(toAnsi(QString::fromUtf8("Ω漢😀x")), "???x");  // a surrogate pair is one character
  EXPECT_EQ(fromAnsi(std::string("a\0b", 3)).size(), 3);
}

TEST(AnsiText, CyrillicAndCentralEuropeanTextsRoundTripInTheirCodePages) {
  // Sets 1252 again on every exit, including a failed ASSERT, so later tests run with that page.
  struct Restore {
    ~Restore() { setCodePage(1252); }
  } restore;
  const QString russian = QString::fromUtf8("Привет, Юля! Цена: 100 руб. Ёж");
  const QString czech = QString::fromUtf8("Příliš žluťoučký kůň úpěl ďábelské ódy. Łódź, Győr");

  ASSERT_TRUE(setCodePage(1251));
  EXPECT_EQ(codePage(), 1251);
  EXPECT_EQ(toAnsi(QString::fromUtf8("Привет")), "\xcf\xf0\xe8\xe2\xe5\xf2");
  EXPECT_EQ(fromAnsi(toAnsi(russian)), russian);
  EXPECT_EQ(toAnsi(QString::fromUtf8("řx")), "?x");  // not in the Cyrillic page

  ASSERT_TRUE(setCodePage(1250));
  EXPECT_EQ(toAnsi(QString::fromUtf8("řŁő")), "\xf8\xa3\xf5");
  EXPECT_EQ(fromAnsi(toAnsi(czech)), czech);
  EXPECT_EQ(toAnsi(QString::fromUtf8("Юx")), "?x");

  // A code page without a converter leaves the one in use.
  EXPECT_FALSE(setCodePage(99999));
  EXPECT_EQ(codePage(), 1250);
  // With 932 set, a Japanese text also survives the round trip.
  ASSERT_TRUE(setCodePage(932));
  EXPECT_EQ(fromAnsi(toAnsi(QString::fromUtf8("日本語のテキスト"))), QString::fromUtf8("日本語のテキスト"));
}

TEST(KeyCodes, QtKeysBecomeVirtualKeysAndShiftStates) {
  EXPECT_EQ(virtualKey(Qt::Key_F6), 117);
  EXPECT_EQ(virtualKey(Qt::Key_F1), 112);
  EXPECT_EQ(virtualKey(Qt::Key_A), 65);
  EXPECT_EQ(virtualKey(Qt::Key_5), 53);
  EXPECT_EQ(virtualKey(Qt::Key_Escape), 27);
  EXPECT_EQ(virtualKey(Qt::Key_Return), 13);
  EXPECT_EQ(virtualKey(Qt::Key_Delete), 46);
  // The shift state combines flags: Alt alone gives 4, and Shift, Control and Alt together give 7.
  EXPECT_EQ(shiftState(Qt::AltModifier), 4);
  EXPECT_EQ(shiftState(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier), 7);
  EXPECT_EQ(shiftState(Qt::NoModifier), 0);
}

}  // namespace
}  // namespace ov::qt
