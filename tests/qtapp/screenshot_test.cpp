// The real client's windows on the screen: the lock screen, the log-on
// dialog and the session bar, each photographed (into OV_SCREENSHOT_DIR) and
// checked by the colour of the page it shows.
#include <QDir>
#include <cmath>

#include "client_fixture.h"
#include "link_server.h"
#include "tests/qt/http_server.h"

namespace ov::qtapp {
namespace {

constexpr QRgb kLockColour = qRgb(0x14, 0x3c, 0xc8);
constexpr QRgb kDialogColour = qRgb(0xe6, 0x78, 0x14);
constexpr QRgb kBarColour = qRgb(0x1e, 0xaa, 0x3c);
constexpr float kTwipsPerPixel = 15.0f;  // 96 dots per inch

QByteArray page(QRgb colour, int width, int height, const char* vertical, const char* horizontal,
                const char* command) {
  const QByteArray c = QByteArray::number(colour & 0xffffff, 16).rightJustified(6, '0');
  QByteArray body = "<ovwidth value='" + QByteArray::number(width) + "'></ovwidth><ovheight value='" +
                    QByteArray::number(height) + "'></ovheight><ovverticalposition value='" + vertical +
                    "'></ovverticalposition><ovhorizontalposition value='" + horizontal + "'></ovhorizontalposition>";
  if (command)
    body += QByteArray("<div id='WorkstationObject'><button id='") + command + "'>" + command + "</button></div>";
  return "<html><head><style>html,body{margin:0;height:100%;overflow:hidden;background:#" + c +
         "}ovwidth,ovheight,ovverticalposition,ovhorizontalposition{display:none}"
         "div,button{width:100%;height:100%;border:0;margin:0;background:#" + c + ";color:#" + c +
         "}</style></head><body>" + body + "</body></html>";
}

class Screenshots : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    if (IsSkipped()) return;
    link.onMessage = [this](const std::string& text) {
      if (text.rfind("5|", 0) == 0) link.send(stateMessage(0));
    };
    http.page("/ws/wsMain.asp", page(kLockColour, 1280, 800, "middle", "center", "cmdLogon"));
    http.page("/ws/wsLogonCustomer.asp", page(kDialogColour, 0, 0, "", "", "cmdCancel"));
    const std::string base = http.url("");
    const auto port = static_cast<quint16>(std::stoi(base.substr(base.rfind(':') + 1)));
    configure(link.port(), port);
    area = x.workArea();
  }

  // Waits until the screen shows what `ready` looks for; saves it as `name`.
  QImage shotWhen(const char* name, const std::function<bool(const QImage&)>& ready) {
    QImage shot;
    const bool ok = waitUntil([&] {
      shot = x.screenshot();
      if (ready(shot)) return true;
      settle(200);
      return false;
    });
    const QString dir = qEnvironmentVariable("OV_SCREENSHOT_DIR", QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    shot.save(dir + "/" + name + ".png");
    EXPECT_TRUE(ok) << name << ": the expected window did not appear; see " << dir.toStdString() << "/" << name
                    << ".png";
    return shot;
  }

  LinkPeer link;
  qt::test::HttpServer http;
  QRect area;
};

TEST_F(Screenshots, LockScreenLogonDialogAndSessionBar) {
  startClient();

  // The lock screen: the page fills the whole screen, without a frame or title bar.
  const QRect screen = x.screen();
  const QPoint probes[] = {QPoint(1, 1), QPoint(screen.width() - 2, 1), QPoint(1, screen.height() - 2),
                           QPoint(screen.width() - 2, screen.height() - 2), screen.center()};
  auto allLocked = [&](const QImage& s) {
    for (QPoint p : probes)
      if ((s.pixel(p) & 0xffffff) != (kLockColour & 0xffffff)) return false;
    return regionOf(s, kLockColour) == s.rect();
  };
  QImage lock = shotWhen("lock", allLocked);
  EXPECT_TRUE(allLocked(lock));

  // A click on the log-on command opens the log-on dialog in the middle of the work area.
  x.click(area.center().x(), area.center().y());
  const int browserWidth = static_cast<int>(std::lround((4000 - 80) / kTwipsPerPixel));
  const int browserHeight = static_cast<int>(std::lround((2400 - 380) / kTwipsPerPixel));
  QImage dialog = shotWhen("logon_dialog", [&](const QImage& s) {
    return regionOf(s, kDialogColour).width() >= browserWidth - 2;
  });
  const QRect d = regionOf(dialog, kDialogColour);
  EXPECT_NEAR(d.width(), browserWidth, 2);
  EXPECT_NEAR(d.height(), browserHeight, 2);
  // The window (caption included) is centred; its page sits at its top left.
  const int windowWidth = static_cast<int>(std::lround(4000 / kTwipsPerPixel));
  EXPECT_NEAR(d.left(), area.left() + (area.width() - windowWidth) / 2, 4);
  EXPECT_NEAR(d.center().y(), area.center().y(), 40);
  EXPECT_EQ(dialog.pixel(1, 1) & 0xffffff, kLockColour & 0xffffff) << "the lock screen stays behind it";

  // A minimised dialog would be lost under the lock: it comes straight back.
  xcb_window_t logonWindow = 0;
  for (xcb_window_t w : x.windowsOf(client.processId()))
    if (x.title(w) == "Logon User") logonWindow = w;
  ASSERT_NE(logonWindow, 0u);
  // The pause gives the request its chance; the dialog's way back is then
  // waited for: on a loaded machine it takes longer than any fixed pause.
  x.requestMinimise(logonWindow);
  settle(1500);
  const QImage back =
      shotWhen("logon_dialog_after_minimise", [&](const QImage& s) { return regionOf(s, kDialogColour) == d; });
  EXPECT_EQ(regionOf(back, kDialogColour), d);

  // Its cancel command hides it again.
  x.click(d.center().x(), d.center().y());
  shotWhen("logon_dialog_cancelled", [&](const QImage& s) { return regionOf(s, kDialogColour).isNull(); });

  // The server unlocks: the session bar page asks for 200 × 30 pixels at the bottom centre.
  http.page("/ws/wsMain.asp", page(kBarColour, 200, 30, "Bottom", "CENTER", "cmdLogoff"));
  link.send(stateMessage(1));
  const float fw = (200 * kTwipsPerPixel + 80) / kTwipsPerPixel, fh = (30 * kTwipsPerPixel + 50) / kTwipsPerPixel;
  QImage bar = shotWhen("session_bar", [&](const QImage& s) {
    const QRect r = regionOf(s, kBarColour);
    return !r.isNull() && r.width() < 300 && regionOf(s, kLockColour).isNull();
  });
  const QRect b = regionOf(bar, kBarColour);
  EXPECT_NEAR(b.width(), fw, 2);
  EXPECT_NEAR(b.height(), fh, 2);
  EXPECT_NEAR(b.left(), area.left() + area.width() / 2.0 - fw / 2, 2);
  EXPECT_NEAR(b.bottom() + 1, area.bottom() + 1, 2) << "the bar's lower edge is the work area's";
}

// The first advertisement is on the screen in its own slot (600 s long: a
// blank first slot would show white until long after the wait ends), and a
// key closes the window from inside its own key handler.
TEST_F(Screenshots, FirstAdvertisementShowsInItsFirstSlotAndAKeyClosesIt) {
  constexpr QRgb kAdColour = qRgb(0xc8, 0x1e, 0x96);
  http.page("/ads/first.htm", page(kAdColour, 0, 0, "", "", nullptr));
  http.page("/ads/second.htm", page(kBarColour, 0, 0, "", "", nullptr));
  link.onMessage = [this](const std::string& text) {
    if (text.rfind("5|", 0) != 0) return;
    link.send(stateMessage(0));
    link.send("32|1|2|" + http.url("/ads/first.htm") + "|600|" + http.url("/ads/second.htm") + "|600");
  };
  startClient();
  const QImage ad = shotWhen("advertisement", [&](const QImage& s) { return regionOf(s, kAdColour) == s.rect(); });
  EXPECT_EQ(regionOf(ad, kAdColour), ad.rect());

  x.focus(mainWindow());  // the advertisement, the largest window
  x.pressCombo({'a'});
  shotWhen("advertisement_closed", [&](const QImage& s) { return regionOf(s, kAdColour).isNull(); });
  settle(500);
  EXPECT_EQ(client.state(), QProcess::Running);
}

}  // namespace
}  // namespace ov::qtapp
