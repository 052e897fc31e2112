// Forms as real windows with a real browser: pages from a loopback server,
// clicks with the mouse, answers read back from the page.
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include "http_server.h"
#include "platform/qt/qt_form_view.h"
#include "platform/qt/qt_screen.h"
#include "platform/qt/qt_ui.h"
#include "wait.h"

namespace ov::qt {
namespace {

using test::waitUntil;

struct Recorder : FormEvents {
  QtFormView* view = nullptr;
  std::vector<ClickSnapshot> clicks;
  std::vector<std::pair<std::string, bool>> navigations;  // url, top level
  std::vector<std::string> completed;
  std::map<std::string, std::optional<std::string>> tagsAtComplete;
  std::string cancelContaining;  // navigations to matching urls are cancelled
  int contextMenus = 0, pageKeys = 0, pageMoves = 0, activations = 0, moves = 0;
  std::vector<std::pair<int, int>> keys;
  bool swallowAltF6 = true;
  bool cancelUnload = false;
  int queryUnloads = 0, closesAccepted = 0;
  std::vector<std::string> buttons;

  void onActivate() override { ++activations; }
  void onKeyDown(int* keyCode, int shift) override {
    keys.emplace_back(*keyCode, shift);
    if (swallowAltF6 && *keyCode == 117 && shift == 4) *keyCode = 0;
  }
  void onMouseMove() override { ++moves; }
  void onQueryUnload(bool* cancel, int mode) override {
    ++queryUnloads;
    EXPECT_EQ(mode, 0);
    *cancel = cancelUnload;
  }
  void onCloseAccepted() override { ++closesAccepted; }
  void onButton(const std::string& name) override { buttons.push_back(name); }
  void onBeforeNavigate(const std::string& url, bool topLevel, bool* cancel) override {
    navigations.emplace_back(url, topLevel);
    if (!cancelContaining.empty() && url.find(cancelContaining) != std::string::npos) *cancel = true;
  }
  void onDocumentComplete(bool topLevel, const std::string& url) override {
    EXPECT_TRUE(topLevel);
    completed.push_back(url);
    for (const char* tag : {"OVWidth", "OVHeight", "ovVerticalPosition", "ovHorizontalPosition"})
      tagsAtComplete[tag] = view->tagValue(tag);
  }
  bool onPageClick(const ClickSnapshot& click) override {
    clicks.push_back(click);
    return true;
  }
  bool onPageContextMenu() override {
    ++contextMenus;
    return false;
  }
  void onPageKeyDown() override { ++pageKeys; }
  void onPageMouseMove() override { ++pageMoves; }
};

// The page's own script records whether its click and context menu kept
// their default action, in the title.
const QByteArray kContractPage = R"(<html><head><title>start</title>
<script>
window.addEventListener('click', function (e) { document.title = 'click:' + (e.defaultPrevented ? 'prevented' : 'default'); });
window.addEventListener('contextmenu', function (e) { document.title = 'menu:' + (e.defaultPrevented ? 'prevented' : 'default'); });
</script></head>
<body style="margin:0">
<frameset></frameset>
<div id="WorkstationObject" OVCustomer="C42">
  <input id="txtCustomerID" value="alice">
  <input name="txtPassword" type="password" value="s3cr&#233;t">
  <select name="cbServices"><option value="7">Tea</option><option value="12" selected>Coffee</option></select>
  <input type="hidden" id="txtsDescription12" value="Coffee large">
  <input name="dup" value="a"><input id="dup" value="b">
  <div id="lblBalance">no value here</div>
  <a id="cmdOK" href="/next.htm" style="display:block;width:200px;height:40px"><span id="inner" style="display:block;width:200px;height:40px">OK</span></a>
</div>
<div id="ApplicationObject" FILENAME="/usr/games/game"><button id="cmdApplication" style="width:200px;height:40px">Play</button></div>
<iframe id="frame" src="/frame.htm" width="50" height="20"></iframe>
</body></html>)";

const QByteArray kParameterPage = R"(<html><body>
<OVWidth value="200"></OVWidth><OVHeight>30</OVHeight>
<ovVerticalPosition value="Bottom"></ovVerticalPosition>
<p>no horizontal position</p></body></html>)";

struct Browser : ::testing::Test {
  test::HttpServer server;
  QtScreen screen;
  QtUi ui{screen, "/nonexistent"};
  std::unique_ptr<FormView> form;
  QtFormView* view = nullptr;
  Recorder events;

  void SetUp() override {
    server.page("/contract.htm", kContractPage);
    server.page("/next.htm", "<html><body>next</body></html>");
    server.page("/frame.htm", "<html><body>frame</body></html>");
    server.page("/params.htm", kParameterPage);
    form = ui.createForm(FormKind::Logon);
    view = static_cast<QtFormView*>(form.get());
    events.view = view;
    form->setEvents(&events);
    const float x = screen.twipsPerPixelX(), y = screen.twipsPerPixelY();
    form->setGeometry({100 * x, 100 * y, 700 * x, 500 * y});
    form->placeBrowser({0, 0, 600 * x, 400 * y});  // a margin outside the browser
    form->setVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  }

  void load(const char* path) {
    const std::size_t before = events.completed.size();
    form->navigate(server.url(path), 0);
    ASSERT_TRUE(waitUntil([&] { return events.completed.size() > before; }));
    EXPECT_EQ(events.completed.back(), server.url(path));
  }

  // Runs a script in the page's own world and waits for its result.
  QVariant js(const QString& code) {
    QVariant result;
    bool done = false;
    view->browser()->page()->runJavaScript(code, [&](const QVariant& v) {
      result = v;
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return result;
  }

  QPoint centreOf(const char* id) {
    const QJsonObject r = QJsonDocument::fromJson(
        js(QStringLiteral("JSON.stringify(document.getElementById('%1').getBoundingClientRect())")
               .arg(QLatin1String(id)))
            .toString()
            .toUtf8())
                              .object();
    return QPoint(int(r["left"].toDouble() + r["width"].toDouble() / 2),
                  int(r["top"].toDouble() + r["height"].toDouble() / 2));
  }

  void mouse(const char* id, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* target = view->browser()->focusProxy();
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, button, {}, centreOf(id));
  }

  std::string title() { return js("document.title").toString().toStdString(); }
};

TEST_F(Browser, ClickSendsTheSnapshotTheDispatcherNeeds) {
  load("/contract.htm");
  mouse("cmdApplication");
  ASSERT_TRUE(waitUntil([&] { return events.clicks.size() == 1; }));
  EXPECT_EQ(events.clicks[0].path[0].id, "cmdApplication");
  EXPECT_EQ(events.clicks[0].path[1].id, "ApplicationObject");
  EXPECT_EQ(events.clicks[0].path[1].attributes.at("filename"), "/usr/games/game");

  mouse("inner");
  ASSERT_TRUE(waitUntil([&] { return events.clicks.size() == 2; }));
  const ClickSnapshot& c = events.clicks[1];
  ASSERT_GE(c.path.size(), 5u);
  EXPECT_EQ(c.path[0].id, "inner");
  EXPECT_EQ(c.path[1].id, "cmdOK");
  EXPECT_EQ(c.path[2].id, "WorkstationObject");
  EXPECT_EQ(c.path[2].attributes.at("ovcustomer"), "C42");
  EXPECT_EQ(c.path[3].id, "");  // body
  EXPECT_EQ(c.path.size(), 5u); // ... and html, the root element, last

  EXPECT_EQ(c.field("txtCustomerID"), "alice");
  EXPECT_EQ(c.field("txtPassword"), "s3cr\xE9t");  // in the core's code page
  EXPECT_EQ(c.field("cbServices"), "12");
  EXPECT_EQ(c.field("txtsDescription12"), "Coffee large");
  EXPECT_EQ(c.field("dup"), std::nullopt);        // two elements hold it
  EXPECT_EQ(c.field("lblBalance"), std::nullopt); // no value property
  EXPECT_EQ(c.field("cmdApplication").value_or("?"), "");  // a button has a value
}

TEST_F(Browser, ClickKeepsItsDefaultActionWhenThePolicySaysSo) {
  load("/contract.htm");
  events.navigations.clear();
  mouse("inner");
  ASSERT_TRUE(waitUntil([&] { return events.completed.back() == server.url("/next.htm"); }));
  ASSERT_FALSE(events.navigations.empty());
  EXPECT_EQ(events.navigations.front(), std::make_pair(server.url("/next.htm"), true));
}

TEST_F(Browser, ClickIsCancelledAtOnceWhenThePolicySaysSo) {
  load("/contract.htm");
  form->setPagePolicy(false, false, false);
  events.navigations.clear();
  mouse("inner");
  ASSERT_TRUE(waitUntil([&] { return !events.clicks.empty(); }));
  EXPECT_EQ(title(), "click:prevented");
  EXPECT_TRUE(events.navigations.empty());

  // A page loaded later keeps the policy.
  load("/contract.htm");
  events.navigations.clear();
  mouse("inner");
  ASSERT_TRUE(waitUntil([&] { return events.clicks.size() == 2; }));
  EXPECT_EQ(title(), "click:prevented");
  EXPECT_TRUE(events.navigations.empty());
}

TEST_F(Browser, ContextMenuSuppressedOrAllowedByPolicy) {
  load("/contract.htm");  // the main window suppresses it from the start
  mouse("lblBalance", Qt::RightButton);
  ASSERT_TRUE(waitUntil([&] { return events.contextMenus == 1; }));
  EXPECT_EQ(title(), "menu:prevented");

  form->setPagePolicy(true, true, false);
  mouse("lblBalance", Qt::RightButton);
  ASSERT_TRUE(waitUntil([&] { return events.contextMenus == 2; }));
  EXPECT_EQ(title(), "menu:default");
}

TEST_F(Browser, BeforeNavigateCancelStopsALink) {
  load("/contract.htm");
  events.cancelContaining = "next.htm";
  events.navigations.clear();
  mouse("inner");
  ASSERT_TRUE(waitUntil([&] { return !events.navigations.empty(); }));
  EXPECT_EQ(events.navigations.front().first, server.url("/next.htm"));
  EXPECT_EQ(js("location.pathname").toString(), "/contract.htm");
  EXPECT_EQ(events.completed.back(), server.url("/contract.htm"));
}

TEST_F(Browser, FramesAskBeforeNavigatingButDoNotComplete) {
  load("/contract.htm");
  bool frameAsked = false;
  for (auto& [url, top] : events.navigations)
    if (url == server.url("/frame.htm")) frameAsked = !top;
  EXPECT_TRUE(frameAsked);
  for (const std::string& url : events.completed) EXPECT_NE(url, server.url("/frame.htm"));
}

TEST_F(Browser, PageParametersAreReadableAtDocumentComplete) {
  load("/params.htm");
  EXPECT_EQ(events.tagsAtComplete["OVWidth"], "200");
  EXPECT_EQ(events.tagsAtComplete["OVHeight"], "30");
  EXPECT_EQ(events.tagsAtComplete["ovVerticalPosition"], "Bottom");
  EXPECT_EQ(events.tagsAtComplete["ovHorizontalPosition"], std::nullopt);
  EXPECT_EQ(form->tagValue("ovwidth"), "200");  // tag names without regard to case

  load("/next.htm");  // a page without parameters has none
  EXPECT_EQ(form->tagValue("OVWidth"), std::nullopt);
}

TEST_F(Browser, BodyAndElementTextInTheCorePage) {
  form->navigate("about:blank", kNavNoHistory);
  form->setBodyHtml(" <body> <p id=\"msg\">Getting data from the server. Please wait! </p> </body>");
  ASSERT_TRUE(waitUntil([&] { return !events.completed.empty(); }));
  EXPECT_EQ(events.completed.back(), "about:blank");
  EXPECT_EQ(js("document.getElementById('msg').innerText").toString(),
            "Getting data from the server. Please wait!");
  form->setElementText("msg", "Caf\xE9 \x80");  // Windows-1252: e acute, euro sign
  EXPECT_EQ(js("document.getElementById('msg').innerText").toString(), QString::fromUtf8("Café €"));
}

TEST_F(Browser, LocalFilePathsOpenAsFiles) {
  QTemporaryDir dir;
  const QString path = dir.filePath("wsStopped.htm");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<html><body><OVWidth value=\"321\"></OVWidth></body></html>");
  f.close();
  form->navigate(path.toStdString(), kNavNoHistory);
  ASSERT_TRUE(waitUntil([&] { return !events.completed.empty(); }));
  EXPECT_EQ(events.completed.back(), "file://" + path.toStdString());
  EXPECT_EQ(form->tagValue("OVWidth"), "321");
}

TEST_F(Browser, PageActivityIsForwardedWhenAsked) {
  load("/contract.htm");
  form->setPagePolicy(true, false, true);
  js("0");  // the policy has reached the page
  QWidget* target = view->browser()->focusProxy();
  int step = 0;
  // Input reaches the page on its own path: move until a move arrives.
  ASSERT_TRUE(waitUntil([&] {
    QTest::mouseMove(target, QPoint(10 + (step++ % 2) * 20, 10));
    return events.pageMoves >= 1;
  }));
  mouse("txtCustomerID");
  ASSERT_TRUE(waitUntil([&] {
    QTest::keyClick(target, Qt::Key_X);
    return events.pageKeys >= 1;
  }));

  // Not forwarded once the policy says so.
  form->setPagePolicy(true, false, false);
  js("0");
  const int keys = events.pageKeys;
  QTest::keyClick(target, Qt::Key_Y);
  ASSERT_TRUE(waitUntil([&] { return js("document.getElementById('txtCustomerID').value").toString().endsWith("y"); }));
  js("0");
  EXPECT_EQ(events.pageKeys, keys);
}

TEST_F(Browser, WindowKeyMouseActivationAndClose) {
  view->window()->activateWindow();
  ASSERT_TRUE(waitUntil([&] { return events.activations >= 1; }));

  QKeyEvent altF6(QEvent::KeyPress, Qt::Key_F6, Qt::AltModifier);
  QApplication::sendEvent(view->window(), &altF6);
  EXPECT_TRUE(altF6.isAccepted());  // swallowed
  QKeyEvent ctrlAltF6(QEvent::KeyPress, Qt::Key_F6, Qt::AltModifier | Qt::ControlModifier);
  QApplication::sendEvent(view->window(), &ctrlAltF6);
  EXPECT_FALSE(ctrlAltF6.isAccepted());  // passes on
  QKeyEvent shiftA(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A");
  QApplication::sendEvent(view->window(), &shiftA);
  EXPECT_EQ(events.keys, (std::vector<std::pair<int, int>>{{117, 4}, {117, 6}, {65, 1}}));

  QTest::mouseMove(view->window(), QPoint(650, 450));  // outside the browser
  ASSERT_TRUE(waitUntil([&] { return events.moves >= 1; }));

  events.cancelUnload = true;
  view->window()->close();
  EXPECT_EQ(events.queryUnloads, 1);
  EXPECT_TRUE(form->visible());
  events.cancelUnload = false;
  view->window()->close();
  EXPECT_FALSE(form->visible());
  ASSERT_TRUE(waitUntil([&] { return events.closesAccepted == 1; }));
}

// The local pages in the program folder follow the page contract.
TEST_F(Browser, LocalPagesCarryTheirCommandsInsideTheContainer) {
  form->setPagePolicy(false, false, false);
  struct Case {
    const char* file;
    std::vector<const char*> commands;
  };
  const std::vector<Case> cases = {{"/wsPassword.htm", {"cmdSecureClose", "cmdCancel"}},
                                   {"/wsSecurityOptions.htm", {"cmdSecurityOptions", "cmdCancel"}}};
  for (const Case& page : cases) {
    const std::size_t before = events.completed.size();
    form->navigate(std::string(OV_PROGRAM_FOLDER) + page.file, kNavNoHistory);
    ASSERT_TRUE(waitUntil([&] { return events.completed.size() > before; })) << page.file;
    for (const char* command : page.commands) {
      events.clicks.clear();
      mouse(command);
      ASSERT_TRUE(waitUntil([&] { return !events.clicks.empty(); })) << command;
      const ClickSnapshot& c = events.clicks.front();
      ASSERT_GE(c.path.size(), 3u);
      EXPECT_EQ(c.path[0].id, command);
      bool inside = false;
      for (const DomNode& n : c.path) inside = inside || n.id == "WorkstationObject";
      EXPECT_TRUE(inside) << command;
    }
  }
  // The password typed in is what the dispatcher reads.
  form->navigate(std::string(OV_PROGRAM_FOLDER) + "/wsPassword.htm", kNavNoHistory);
  const std::size_t before = events.completed.size();
  ASSERT_TRUE(waitUntil([&] { return events.completed.size() > before; }));
  js("document.getElementById('txtSecurityPassword').value = 'letmein'");
  events.clicks.clear();
  mouse("cmdSecureClose");
  ASSERT_TRUE(waitUntil([&] { return !events.clicks.empty(); }));
  EXPECT_EQ(events.clicks.front().field("txtSecurityPassword"), "letmein");

  const std::size_t stopped = events.completed.size();
  form->navigate(std::string(OV_PROGRAM_FOLDER) + "/wsStopped.htm", kNavNoHistory);
  ASSERT_TRUE(waitUntil([&] { return events.completed.size() > stopped; }));
  EXPECT_NE(js("document.body.innerText").toString().indexOf("Not connected to the caf"), -1);
}

TEST(QtForms, GeometryRoundTripsInTwips) {
  QtScreen screen;
  QtUi ui{screen, "/nonexistent"};
  const float x = screen.twipsPerPixelX();
  ASSERT_GT(x, 0);
  EXPECT_FLOAT_EQ(x, 1440.0f / QGuiApplication::primaryScreen()->logicalDotsPerInchX());
  auto form = ui.createForm(FormKind::HtmlMessage);
  const RectTwips r{100 * x, 50 * screen.twipsPerPixelY(), 300 * x, 166.0f * screen.twipsPerPixelY()};
  form->setGeometry(r);
  const RectTwips g = form->geometry();
  EXPECT_FLOAT_EQ(g.left, r.left);
  EXPECT_FLOAT_EQ(g.top, r.top);
  EXPECT_FLOAT_EQ(g.width, r.width);
  EXPECT_FLOAT_EQ(g.height, r.height);
  form->setCaption("DA Duvuradaduv");
  EXPECT_EQ(static_cast<QtFormView*>(form.get())->window()->windowTitle(), "DA Duvuradaduv");
  EXPECT_NE(form->handle(), 0u);

  const RectTwips work = screen.workArea();
  EXPECT_GT(work.width, 0);
  EXPECT_LE(work.width, screen.screenWidth());
}

TEST(QtForms, ACoveringFormSpansTheDesktopKeepsThePageWhereAskedAndCannotBeHidden) {
  QtScreen screen;
  QtUi ui{screen, "/nonexistent"};
  const float x = screen.twipsPerPixelX(), y = screen.twipsPerPixelY();
  auto form = ui.createForm(FormKind::Logon);
  auto* view = static_cast<QtFormView*>(form.get());
  const RectTwips page{100 * x, 50 * y, 320 * x, 200 * y};
  form->setGeometry(page);
  form->placeBrowser({0, 0, page.width, page.height});
  form->setVisible(true);

  form->setCovering(true);
  const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
  EXPECT_TRUE(waitUntil([&] { return view->window()->geometry() == desktop; }));
  EXPECT_EQ(view->browser()->geometry(), QRect(QPoint(100, 50) - desktop.topLeft(), QSize(320, 200)));
  // The core still sees the form where it placed it.
  EXPECT_FLOAT_EQ(form->geometry().left, page.left);
  EXPECT_FLOAT_EQ(form->geometry().width, page.width);
  // Moving the form moves the page within the cover; hiding it does nothing.
  form->setGeometry({200 * x, 80 * y, page.width, page.height});
  EXPECT_EQ(view->browser()->geometry().topLeft(), QPoint(200, 80) - desktop.topLeft());
  form->setVisible(false);
  EXPECT_TRUE(form->visible());
  EXPECT_EQ(view->window()->geometry(), desktop);

  form->setCovering(false);
  EXPECT_TRUE(waitUntil([&] { return view->window()->geometry() == QRect(200, 80, 320, 200); }));
  EXPECT_EQ(view->browser()->geometry(), QRect(0, 0, 320, 200));
  form->setVisible(false);
  EXPECT_FALSE(form->visible());
}

TEST(QtForms, NetworkConfigurationHasLabelledFieldsAndButtons) {
  QtScreen screen;
  QtUi ui{screen, "/nonexistent"};
  Recorder events;
  auto form = ui.createForm(FormKind::NetConfig);
  form->setEvents(&events);
  auto* view = static_cast<QtFormView*>(form.get());
  EXPECT_EQ(view->browser(), nullptr);
  const std::map<std::string, QString> labels = {{"txtServerName", "Server Name or IP Address"},
                                                 {"txtTCPIpPort", "TCP/IP Port"},
                                                 {"txtHttpPort", "HTPP Port"},
                                                 {"txtWorkstationName", "Workstation Name"}};
  for (const auto& [name, label] : labels) {
    form->setFieldText(name, "v-" + name + "\xE9");
    EXPECT_EQ(form->fieldText(name), "v-" + name + "\xE9");
    auto* edit = view->window()->findChild<QLineEdit*>(QString::fromStdString(name));
    ASSERT_NE(edit, nullptr) << name;
    bool labelled = false;
    for (QLabel* l : view->window()->findChildren<QLabel*>())
      if (l->buddy() == edit && l->text() == label) labelled = true;
    EXPECT_TRUE(labelled) << name;
  }
  EXPECT_EQ(form->fieldText("txtNoSuch"), "");
  view->window()->findChild<QPushButton*>("cmdOK")->click();
  view->window()->findChild<QPushButton*>("cmdCancel")->click();
  EXPECT_EQ(events.buttons, (std::vector<std::string>{"cmdOK", "cmdCancel"}));
}

TEST(QtForms, DisplayChangeReachesEveryLiveForm) {
  QtScreen screen;
  QtUi ui{screen, "/nonexistent"};
  struct Counter : FormEvents {
    int changes = 0;
    std::function<void()> onChange;
    void onDisplayChanged() override {
      ++changes;
      if (onChange) onChange();
    }
  } first, second;
  auto a = ui.createForm(FormKind::Logon);
  auto b = ui.createForm(FormKind::Advertisement);
  a->setEvents(&first);
  b->setEvents(&second);
  first.onChange = [&] { b.reset(); };  // a handler unloads another form
  screen.changed();
  EXPECT_EQ(first.changes, 1);
  EXPECT_EQ(second.changes, 0);
  screen.changed();
  EXPECT_EQ(first.changes, 2);
}

TEST(QtForms, MessageBoxShowsTextAndCaptionWithOk) {
  QtScreen screen;
  QtUi ui{screen, "/nonexistent"};
  QString seenText, seenCaption;
  int buttons = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seenText = box->text();
    seenCaption = box->windowTitle();
    buttons = static_cast<int>(box->buttons().size());
    box->accept();
  });
  poll.start(20);
  ui.messageBox("Wrong password", "Caf\xE9");
  EXPECT_EQ(seenText, "Wrong password");
  EXPECT_EQ(seenCaption, QString::fromUtf8("Café"));
  EXPECT_EQ(buttons, 1);
}

TEST(QtForms, LiveFormsAreListedUntilDestroyed) {
  QtScreen screen;
  QtUi ui{screen, "/nonexistent"};
  auto a = ui.createForm(FormKind::Logon);
  {
    auto b = ui.createForm(FormKind::Advertisement);
    EXPECT_EQ(ui.forms().size(), 2u);
  }
  EXPECT_EQ(ui.forms().size(), 1u);
}

}  // namespace
}  // namespace ov::qt
