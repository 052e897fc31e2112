// The real client against a page of the server's that tries to get round the
// lock: it clicks by script, links to another server (on the same machine,
// another port: another origin) and names programs to start.
#include <QDir>
#include <QFile>

#include "client_fixture.h"
#include "link_server.h"
#include "tests/qt/http_server.h"

namespace ov::qtapp {
namespace {

// Buttons at fixed places of the full-screen lock page.
struct Button {
  int left;
};
constexpr Button kLogon{50};
constexpr Button kListed{300};
constexpr Button kUnlisted{550};
constexpr Button kAway{800};
constexpr int kTop = 100, kWidth = 200, kHeight = 100;

QByteArray lockPage(const QString& listed, const QString& unlisted, const std::string& elsewhere) {
  QByteArray page = R"(<html><head><style>
html,body{margin:0;height:100%;overflow:hidden;background:#143cc8}
ovwidth,ovheight,ovverticalposition,ovhorizontalposition{display:none}
.b{position:absolute;top:100px;width:200px;height:100px;border:0;padding:0;background:#fff;display:block}
</style></head><body>
<ovwidth value='1280'></ovwidth><ovheight value='800'></ovheight>
<ovverticalposition value='middle'></ovverticalposition><ovhorizontalposition value='center'></ovhorizontalposition>
<div id="WorkstationObject"><button id="cmdLogon" class="b" style="left:50px">log on</button></div>
<div id="ApplicationObject" fileName="LISTED"><button id="cmdApplication" class="b" style="left:300px">listed</button></div>
<div id="ApplicationObject" fileName="UNLISTED"><button id="cmdApplication" class="b" style="left:550px">other</button></div>
<a id="away" class="b" style="left:800px" href="ELSEWHERE">away</a>
<script>
window.addEventListener('load', function () {
  setInterval(function () {
    document.querySelectorAll('.b').forEach(function (e) { e.click(); });
  }, 100);
  setTimeout(function () { new Image().src = '/scripted.gif'; }, 150);
});
</script></body></html>)";
  return page.replace("UNLISTED", unlisted.toUtf8())
      .replace("LISTED", listed.toUtf8())
      .replace("ELSEWHERE", QByteArray::fromStdString(elsewhere));
}

class HostilePage : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    if (IsSkipped()) return;
    link.onMessage = [this](const std::string& text) {
      if (text.rfind("5|", 0) == 0) link.send(stateMessage(0));
    };
    configure(link.port(), http.port());
  }

  // A program that notes each of its starts in "<itself>.log".
  QString marker(const char* name) {
    const QString path = registryDir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\necho started >> \"$0.log\"\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }
  int starts(const QString& program) {
    QFile f(program + ".log");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return static_cast<int>(f.readAll().count('\n'));
  }
  int requests(const char* path) {
    int n = 0;
    for (const std::string& r : http.requests()) n += r == path;
    return n;
  }
  void click(const Button& b) { x.click(b.left + kWidth / 2, kTop + kHeight / 2); }

  LinkPeer link;
  qt::test::HttpServer http, elsewhere;
};

TEST_F(HostilePage, OnlyTheCustomersClicksOnTheServersPageAct) {
  const QString listed = marker("listed-program"), unlisted = marker("unlisted-program");
  setText(RegRoot::LocalMachine, kNetConfig, "AllowedApplications", listed.toStdString());
  elsewhere.page("/away.htm", "<html><body>elsewhere</body></html>");
  http.page("/ws/wsMain.asp", lockPage(listed, unlisted, elsewhere.url("/away.htm")));
  http.page("/ws/wsLogonCustomer.asp", "<html><body>log on</body></html>");
  startClient();
  ASSERT_TRUE(waitUntil([&] { return http.asked("/scripted.gif"); })) << "the lock page did not load";
  // The page's script has clicked everything; wait for the screen to show it
  // (a button's corner: its label is drawn in the middle).
  ASSERT_TRUE(waitUntil([&] {
    const QImage s = x.screenshot();
    return (s.pixel(5, 5) & 0xffffff) == 0x143cc8 && (s.pixel(kListed.left + 8, kTop + 8) & 0xffffff) == 0xffffff;
  }));

  // The customer: a program the machine does not list, then one it does.
  click(kUnlisted);
  click(kListed);
  ASSERT_TRUE(waitUntil([&] { return starts(listed) >= 1; })) << "the listed program was not started";
  click(kLogon);
  ASSERT_TRUE(waitUntil([&] { return requests("/ws/wsLogonCustomer.asp") >= 1; }));
  // The link to another server goes nowhere. (Last: the link's tooltip
  // would cover the next button clicked.)
  click(kAway);
  settle(1500);

  EXPECT_EQ(starts(listed), 1) << "the script's click started the listed program";
  EXPECT_EQ(starts(unlisted), 0) << "a program the machine does not list was started";
  EXPECT_EQ(requests("/ws/wsLogonCustomer.asp"), 1) << "the script's click opened the log-on dialog";
  EXPECT_TRUE(elsewhere.requests().empty()) << "the client went to the other server";
  EXPECT_EQ(client.state(), QProcess::Running);
}

}  // namespace
}  // namespace ov::qtapp
