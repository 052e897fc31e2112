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
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "app/waiting_page.h"
#include "http_server.h"
#include "platform/qt/qt_form_view.h"
#include "platform/qt/qt_screen.h"
#include "platform/qt/qt_ui.h"
#include "wait.h"

namespace ov::qt {
namespace {

using test::waitUntil;

struct Recorder : FormEvents {
  // Points at the form whose events this recorder takes. onDocumentComplete reads tag values
  // through it without a check, so it must be set before that form completes any page.
  QtFormView* view = nullptr;
  std::vector<ClickSnapshot> clicks;
  // Filled by onBeforeNavigate in call order, frames included. Tests clear it just before the
  // action they check, so earlier loads do not count.
  std::vector<std::pair<std::string, bool>> navigations;  // url, top level
  std::vector<std::string> completed;
  // Keyed by the four tag names read in onDocumentComplete and overwritten on every completion, so
  // it holds the values of the page that completed last.
  std::map<std::string, std::optional<std::string>> tagsAtComplete;
  std::string cancelContaining;  // navigations to matching urls are cancelled
  // Plain counters. Tests wait on them with waitUntil, or compare them before and after an action.
  int contextMenus = 0, pageKeys = 0, pageMoves = 0, activations = 0, moves = 0;
  // (keyCode, shift) in arrival order, as the handler first saw them, before any swallowing.
  // Nothing is recorded while whenKey is set.
  std::vector<std::pair<int, int>> keys;
  // When true, onKeyDown zeroes the key code of 117 with shift 4. WindowKeyMouseActivationAndClose
  // expects that pair for Alt+F6 and expects the window to accept the key afterwards.
  bool swallowAltF6 = true;
  bool cancelUnload = false;
  int queryUnloads = 0, closesAccepted = 0;
  std::vector<std::string> buttons;
  std::function<void()> whenKey, whenPageKey;  // run inside the handler

  void onActivate() override { ++activations; }
  void onKeyDown(int* keyCode, int shift) override {
    // A set whenKey takes over the whole handler: the key is neither recorded nor swallowed.
    if (whenKey) return whenKey();
    keys.emplace_back(*keyCode, shift);
    // Writing 0 through the pointer is how the handler swallows the key. Ctrl+Alt+F6 arrives with
    // shift 6 and so passes on unchanged.
    if (swallowAltF6 && *keyCode == 117 && shift == 4) *keyCode = 0;
  }
  void onMouseMove() override { ++moves; }
  void onQueryUnload(bool* cancel, int mode) override {
    // The cancel answer is copied from cancelUnload on every call, so a test can flip cancelUnload
    // between two closes. Every query in these tests is expected with mode 0.
    ++queryUnloads;
    EXPECT_EQ(mode, 0);
    *cancel = cancelUnload;
  }
  void onCloseAccepted() override { ++closesAccepted; }
  void onButton(const std::string& name) override { buttons.push_back(name); }
  void onBeforeNavigate(const std::string& url, bool topLevel, bool* cancel) override {
    // Recording comes before the cancel decision, so cancelled navigations are still listed. The
    // empty check matters because find("") would match every url and cancel everything.
    navigations.emplace_back(url, topLevel);
    if (!cancelContaining.empty() && url.find(cancelContaining) != std::string::npos) *cancel = true;
  }
  void onDocumentComplete(bool topLevel, const std::string& url) override {
    // Only top-level completions are expected. Frames must never get here, as
    // FramesAskBeforeNavigatingButDoNotComplete also checks. The tags are read while this handler
    // runs, which is what PageParametersAreReadableAtDocumentComplete relies on.
    EXPECT_TRUE(topLevel);
    completed.push_back(url);
    for (const char* tag : {"OVWidth", "OVHeight", "ovVerticalPosition", "ovHorizontalPosition"})
      tagsAtComplete[tag] = view->tagValue(tag);
  }
  bool onPageClick(const ClickSnapshot& click) override {
    // Every click is kept, in order, and the answer is always true. Whether the page's default
    // action happens is steered by setPagePolicy in the tests.
    clicks.push_back(click);
    return true;
  }
  bool onPageContextMenu() override {
    // Always answers false. ContextMenuSuppressedOrAllowedByPolicy shows the page's menu is still
    // prevented or allowed by the policy alone while this answer stays the same.
    ++contextMenus;
    return false;
  }
  void onPageKeyDown() override {
    // The count goes up before the hook runs, so whenPageKey already sees the raised count.
    // AFormUnloadedInsideItsOwnHandlerGoesAfterIt uses the hook to destroy the form from inside
    // this handler.
    ++pageKeys;
    if (whenPageKey) whenPageKey();
  }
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

// Parameters in both shapes the reader must handle: a value attribute (OVWidth,
// ovVerticalPosition) and element text (OVHeight). ovHorizontalPosition is absent, so it must come
// back as nullopt.
const QByteArray kParameterPage = R"(<html><body>
<OVWidth value="200"></OVWidth><OVHeight>30</OVHeight>
<ovVerticalPosition value="Bottom"></ovVerticalPosition>
<p>no horizontal position</p></body></html>)";

// A loopback server with four registered pages and a QtUi that treats that server as its own. A
// Logon form sits in a 700x500-pixel window with a 600x400 browser at its top-left corner, and one
// Recorder takes all of its events.
struct Browser : ::testing::Test {
  // Declared first, so the language destroys it last, after the form and the ui that use its
  // pages.
  test::HttpServer server;
  QtScreen screen;
  QtUi ui{screen, OV_PROGRAM_FOLDER};
  std::unique_ptr<FormView> form;
  // The same object as form, cast to reach the browser and the window. It dangles as soon as form
  // is reset.
  QtFormView* view = nullptr;
  Recorder events;

  void SetUp() override {
    server.page("/contract.htm", kContractPage);
    server.page("/next.htm", "<html><body>next</body></html>");
    server.page("/frame.htm", "<html><body>frame</body></html>");
    server.page("/params.htm", kParameterPage);
    // The loopback address with this run's port. The other tests show that pages of this origin
    // get the bridge and may load, while other servers' pages may not.
    ui.setServerAddress("http://127.0.0.1:" + std::to_string(server.port()));
    form = ui.createForm(FormKind::Logon);
    view = static_cast<QtFormView*>(form.get());
    events.view = view;
    form->setEvents(&events);
    // Geometry is given in twips: pixels times twips per pixel. At 96 logical dpi, x is 1440/96 =
    // 15, so 100 pixels become 1500 twips.
    const float x = screen.twipsPerPixelX(), y = screen.twipsPerPixelY();
    form->setGeometry({100 * x, 100 * y, 700 * x, 500 * y});
    // The 100-pixel strip to the right and below the browser is where
    // WindowKeyMouseActivationAndClose moves the mouse, at (650, 450), to reach the window rather
    // than the page.
    form->placeBrowser({0, 0, 600 * x, 400 * y});  // a margin outside the browser
    form->setVisible(true);
    // Input sent by QTest before the window is exposed could be lost, so SetUp stops here if it
    // never shows.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  }

  void load(const char* path) {
    // Counting completions first means a completion left over from an earlier page cannot satisfy
    // the wait. Only a new one for this navigation, checked to be the requested url, ends it.
    const std::size_t before = events.completed.size();
    form->navigate(server.url(path), 0);
    ASSERT_TRUE(waitUntil([&] { return events.completed.size() > before; }));
    EXPECT_EQ(events.completed.back(), server.url(path));
  }

  // Runs a script in the page's own world and waits for its result.
  QVariant js(const QString& code) { return jsIn(view, code); }
  // runJavaScript answers asynchronously. The callback stores the value and sets done, and
  // waitUntil runs the event loop until then. world defaults to the page's own scripts;
  // ApplicationWorld is passed to look at scripts kept apart from the page's. If the wait fails,
  // an empty QVariant is returned.
  static QVariant jsIn(QtFormView* in, const QString& code, quint32 world = QWebEngineScript::MainWorld) {
    QVariant result;
    bool done = false;
    in->browser()->page()->runJavaScript(code, world, [&](const QVariant& v) {
      result = v;
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return result;
  }

  QPoint centreOf(const char* id) {
    // The element's bounding rectangle comes back as a JSON string and is parsed here. An unknown
    // id makes the script throw, the parse then yields an empty object, and every number reads 0.
    const QJsonObject r = QJsonDocument::fromJson(
        js(QStringLiteral("JSON.stringify(document.getElementById('%1').getBoundingClientRect())")
               .arg(QLatin1String(id)))
            .toString()
            .toUtf8())
                              .object();
    // The centre, in the page's pixels from its top-left. For cmdOK at left 0, top 0, 200x40, this
    // gives (100, 20). The pages use margin 0 so these match the widget's pixels.
    return QPoint(int(r["left"].toDouble() + r["width"].toDouble() / 2),
                  int(r["top"].toDouble() + r["height"].toDouble() / 2));
  }

  void mouse(const char* id, Qt::MouseButton button = Qt::LeftButton) {
    // QWebEngineView takes its mouse and keys through its focus proxy, so QTest must aim there. An
    // ASSERT in a void helper only leaves the helper, not the test.
    QWidget* target = view->browser()->focusProxy();
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, button, {}, centreOf(id));
  }

  std::string title() { return js("document.title").toString().toStdString(); }
};

TEST_F(Browser, ClickSendsTheSnapshotTheDispatcherNeeds) {
  // The first click lands on the Play button, whose parent carries FILENAME. The snapshot's path
  // starts at the clicked element and climbs through its parents, with attribute names lowercased.
  load("/contract.htm");
  mouse("cmdApplication");
  ASSERT_TRUE(waitUntil([&] { return events.clicks.size() == 1; }));
  EXPECT_EQ(events.clicks[0].path[0].id, "cmdApplication");
  EXPECT_EQ(events.clicks[0].path[1].id, "ApplicationObject");
  EXPECT_EQ(events.clicks[0].path[1].attributes.at("filename"), "/usr/games/game");

  // The span inside the link: inner, cmdOK, WorkstationObject, body and html give exactly five
  // nodes. The empty frameset element does not appear in the path.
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

  // Fields are found by id or name. The selected option's value stands for the select, and a
  // hidden input counts as a field. A name shared by two elements gives nullopt, as does an
  // element without a value property, while a button's empty value is "" rather than nullopt.
  EXPECT_EQ(c.field("txtCustomerID"), "alice");
  EXPECT_EQ(c.field("txtPassword"), "s3cr\xE9t");  // in the core's code page
  EXPECT_EQ(c.field("cbServices"), "12");
  EXPECT_EQ(c.field("txtsDescription12"), "Coffee large");
  EXPECT_EQ(c.field("dup"), std::nullopt);        // two elements hold it
  EXPECT_EQ(c.field("lblBalance"), std::nullopt); // no value property
  EXPECT_EQ(c.field("cmdApplication").value_or("?"), "");  // a button has a value
}

TEST_F(Browser, ClickKeepsItsDefaultActionWhenThePolicySaysSo) {
  // With the policy the Logon form starts with, clicking the link lets the page follow it. The
  // first navigation asked about is next.htm, at top level.
  load("/contract.htm");
  events.navigations.clear();
  mouse("inner");
  ASSERT_TRUE(waitUntil([&] { return events.completed.back() == server.url("/next.htm"); }));
  ASSERT_FALSE(events.navigations.empty());
  EXPECT_EQ(events.navigations.front(), std::make_pair(server.url("/next.htm"), true));
}

TEST_F(Browser, ClickIsCancelledAtOnceWhenThePolicySaysSo) {
  load("/contract.htm");
  // All three policy flags false: the page's own listener must already see the click prevented,
  // and no navigation may be asked about, not even one that is later cancelled.
  form->setPagePolicy(false, false, false);
  events.navigations.clear();
  mouse("inner");
  ASSERT_TRUE(waitUntil([&] { return !events.clicks.empty(); }));
  EXPECT_EQ(title(), "click:prevented");
  EXPECT_TRUE(events.navigations.empty());

  // A page loaded later keeps the policy.
  load("/contract.htm");
  // The reload above goes through load, so the wait is for its completion. The policy is then
  // checked again on a fresh document.
  events.navigations.clear();
  mouse("inner");
  ASSERT_TRUE(waitUntil([&] { return events.clicks.size() == 2; }));
  EXPECT_EQ(title(), "click:prevented");
  EXPECT_TRUE(events.navigations.empty());
}

TEST_F(Browser, ContextMenuSuppressedOrAllowedByPolicy) {
  // The right click lands on the plain div, so only the menu listener changes the title.
  load("/contract.htm");  // the main window suppresses it from the start
  mouse("lblBalance", Qt::RightButton);
  ASSERT_TRUE(waitUntil([&] { return events.contextMenus == 1; }));
  EXPECT_EQ(title(), "menu:prevented");

  // With these flags the page's menu keeps its default action, while the recorder's answer is
  // still false.
  form->setPagePolicy(true, true, false);
  mouse("lblBalance", Qt::RightButton);
  ASSERT_TRUE(waitUntil([&] { return events.contextMenus == 2; }));
  EXPECT_EQ(title(), "menu:default");
}

TEST_F(Browser, BeforeNavigateCancelStopsALink) {
  load("/contract.htm");
  // Matching is by substring, so any url containing next.htm is cancelled.
  events.cancelContaining = "next.htm";
  events.navigations.clear();
  mouse("inner");
  ASSERT_TRUE(waitUntil([&] { return !events.navigations.empty(); }));
  EXPECT_EQ(events.navigations.front().first, server.url("/next.htm"));
  // The page never left, and no completion for next.htm arrived: the last one is still the
  // contract page.
  EXPECT_EQ(js("location.pathname").toString(), "/contract.htm");
  EXPECT_EQ(events.completed.back(), server.url("/contract.htm"));
}

TEST_F(Browser, FramesAskBeforeNavigatingButDoNotComplete) {
  load("/contract.htm");
  bool frameAsked = false;
  // The frame's navigation must come with topLevel false. If the url appears more than once, the
  // last entry decides.
  for (auto& [url, top] : events.navigations)
    if (url == server.url("/frame.htm")) frameAsked = !top;
  EXPECT_TRUE(frameAsked);
  for (const std::string& url : events.completed) EXPECT_NE(url, server.url("/frame.htm"));
}

TEST_F(Browser, PageParametersAreReadableAtDocumentComplete) {
  load("/params.htm");
  // Values come from the attribute for OVWidth and ovVerticalPosition, and from the element text
  // for OVHeight.
  EXPECT_EQ(events.tagsAtComplete["OVWidth"], "200");
  EXPECT_EQ(events.tagsAtComplete["OVHeight"], "30");
  EXPECT_EQ(events.tagsAtComplete["ovVerticalPosition"], "Bottom");
  EXPECT_EQ(events.tagsAtComplete["ovHorizontalPosition"], std::nullopt);
  // After the load, the form still answers tagValue for the current page.
  EXPECT_EQ(form->tagValue("ovwidth"), "200");  // tag names without regard to case

  load("/next.htm");  // a page without parameters has none
  EXPECT_EQ(form->tagValue("OVWidth"), std::nullopt);
}

TEST_F(Browser, BodyAndElementTextInTheCorePage) {
  // kNavNoHistory is used here, unlike load's 0. The body is written into the blank page, and only
  // one completion, for about:blank, is awaited.
  form->navigate("about:blank", kNavNoHistory);
  form->setBodyHtml(" <body> <p id=\"msg\">Getting data from the server. Please wait! </p> </body>");
  ASSERT_TRUE(waitUntil([&] { return !events.completed.empty(); }));
  EXPECT_EQ(events.completed.back(), "about:blank");
  // innerText drops the spaces around the paragraph's text, so the trailing space is not expected.
  EXPECT_EQ(js("document.getElementById('msg').innerText").toString(),
            "Getting data from the server. Please wait!");
  form->setElementText("msg", "Caf\xE9 \x80");  // Windows-1252: e acute, euro sign
  EXPECT_EQ(js("document.getElementById('msg').innerText").toString(), QString::fromUtf8("Café €"));
}

TEST_F(Browser, LocalFilePathsOpenAsFiles) {
  // The directory is made under the program folder, so the page counts as one of the program's
  // own. QTemporaryDir removes it when the test ends.
  QTemporaryDir dir(OV_PROGRAM_FOLDER "/pages-XXXXXX");  // the program folder's own pages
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
  // The third flag turns on forwarding of the page's key and mouse activity.
  form->setPagePolicy(true, false, true);
  js("0");  // the policy has reached the page
  QWidget* target = view->browser()->focusProxy();
  int step = 0;
  // Input reaches the page on its own path: move until a move arrives.
  ASSERT_TRUE(waitUntil([&] {
    // x alternates between 10 and 30 so that every move changes the position. Moving is repeated
    // until the first one reaches the core.
    QTest::mouseMove(target, QPoint(10 + (step++ % 2) * 20, 10));
    return events.pageMoves >= 1;
  }));
  // The click puts the text field in focus, so the following keys go to the page.
  mouse("txtCustomerID");
  ASSERT_TRUE(waitUntil([&] {
    QTest::keyClick(target, Qt::Key_X);
    return events.pageKeys >= 1;
  }));

  // Not forwarded once the policy says so.
  form->setPagePolicy(true, false, false);
  // Each js("0") is a round trip to the page. It lets the policy change arrive before the key and
  // lets any message from the key arrive before pageKeys is compared.
  js("0");
  const int keys = events.pageKeys;
  QTest::keyClick(target, Qt::Key_Y);
  // The field's value ending in y shows the key reached the page, so an unchanged count means it
  // was not forwarded rather than lost.
  ASSERT_TRUE(waitUntil([&] { return js("document.getElementById('txtCustomerID').value").toString().endsWith("y"); }));
  js("0");
  EXPECT_EQ(events.pageKeys, keys);
}

TEST_F(Browser, WindowKeyMouseActivationAndClose) {
  view->window()->activateWindow();
  // Activating the window is asynchronous, so the first onActivate is awaited.
  ASSERT_TRUE(waitUntil([&] { return events.activations >= 1; }));

  QKeyEvent altF6(QEvent::KeyPress, Qt::Key_F6, Qt::AltModifier);
  QApplication::sendEvent(view->window(), &altF6);
  EXPECT_TRUE(altF6.isAccepted());  // swallowed
  QKeyEvent ctrlAltF6(QEvent::KeyPress, Qt::Key_F6, Qt::AltModifier | Qt::ControlModifier);
  QApplication::sendEvent(view->window(), &ctrlAltF6);
  EXPECT_FALSE(ctrlAltF6.isAccepted());  // passes on
  QKeyEvent shiftA(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A");
  QApplication::sendEvent(view->window(), &shiftA);
  // All three keys are recorded, the swallowed one too, because onKeyDown records before it zeroes
  // the code.
  EXPECT_EQ(events.keys, (std::vector<std::pair<int, int>>{{117, 4}, {117, 6}, {65, 1}}));

  // (650, 450) lies in the window's margin outside the 600x400 browser, so this must reach
  // onMouseMove, not the page.
  QTest::mouseMove(view->window(), QPoint(650, 450));  // outside the browser
  ASSERT_TRUE(waitUntil([&] { return events.moves >= 1; }));

  // The first close is cancelled by the recorder: exactly one query, and the form stays visible.
  // With cancelUnload false again, the second close hides it, and onCloseAccepted comes later from
  // the event loop.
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
  // All policy flags false so that clicking a command never follows a link away from the page
  // under test.
  form->setPagePolicy(false, false, false);
  struct Case {
    const char* file;
    std::vector<const char*> commands;
  };
  // Each local page with the commands it must carry. Every command, when clicked, has to report
  // WorkstationObject among its ancestors.
  const std::vector<Case> cases = {{"/wsPassword.htm", {"cmdSecureClose", "cmdCancel"}},
                                   {"/wsSecurityOptions.htm", {"cmdSecurityOptions", "cmdCancel"}}};
  for (const Case& page : cases) {
    const std::size_t before = events.completed.size();
    form->navigate(std::string(OV_PROGRAM_FOLDER) + page.file, kNavNoHistory);
    ASSERT_TRUE(waitUntil([&] { return events.completed.size() > before; })) << page.file;
    for (const char* command : page.commands) {
      // Cleared per command, so front() is the click just made.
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
  // The value is set by page script, not typed. The click snapshot must read the value the field
  // holds at the time of the click.
  js("document.getElementById('txtSecurityPassword').value = 'letmein'");
  events.clicks.clear();
  mouse("cmdSecureClose");
  ASSERT_TRUE(waitUntil([&] { return !events.clicks.empty(); }));
  EXPECT_EQ(events.clicks.front().field("txtSecurityPassword"), "letmein");

  const std::size_t stopped = events.completed.size();
  form->navigate(std::string(OV_PROGRAM_FOLDER) + "/wsStopped.htm", kNavNoHistory);
  ASSERT_TRUE(waitUntil([&] { return events.completed.size() > stopped; }));
  // Only a fragment of the stopped page's text is checked.
  EXPECT_NE(js("document.body.innerText").toString().indexOf("Not connected to the caf"), -1);
}

// A page of the server's whose own script clicks, and whose handlers check a
// field or keep a click to themselves; a link leads to another server.
QByteArray scriptedPage(const std::string& elsewhere) {
  // The other server's url replaces the ELSEWHERE placeholder in the link. After load, every 50 ms
  // the script clicks cmdClose twice, once with click() and once with a dispatched MouseEvent,
  // then clicks the link and sets the title that the test waits for.
  return QByteArray(R"(<html><head><title>start</title></head><body style="margin:0">
<div id="WorkstationObject">
  <input id="txtCustomerID" value="typed">
  <button id="cmdOK" style="display:block;width:200px;height:40px">OK</button>
  <button id="cmdCancel" style="display:block;width:200px;height:40px">Cancel</button>
  <button id="cmdClose" style="display:block;width:200px;height:40px">Close</button>
</div>
<a id="away" href="ELSEWHERE" style="display:block;width:200px;height:40px">away</a>
<script>
document.getElementById('cmdOK').addEventListener('click', function () {
  document.getElementById('txtCustomerID').value = 'checked';
});
document.getElementById('cmdCancel').addEventListener('click', function (e) { e.stopPropagation(); });
window.addEventListener('load', function () {
  setInterval(function () {
    document.getElementById('cmdClose').click();
    document.getElementById('cmdClose').dispatchEvent(new MouseEvent('click', {bubbles: true}));
    document.getElementById('away').click();
    document.title = 'scripted';
  }, 50);
});
</script></body></html>)")
      .replace("ELSEWHERE", QByteArray::fromStdString(elsewhere));
}

TEST_F(Browser, OnlyTheCustomersClicksCountAndAfterThePagesOwnHandlers) {
  // A second loopback server, never configured as the program's, holds the link's target.
  test::HttpServer elsewhere;
  elsewhere.page("/away.htm", "<html><body>away</body></html>");
  server.page("/scripted.htm", scriptedPage(elsewhere.url("/away.htm")));
  load("/scripted.htm");
  ASSERT_TRUE(waitUntil([&] { return title() == "scripted"; }));

  mouse("cmdOK");
  ASSERT_TRUE(waitUntil([&] { return !events.clicks.empty(); }));  // the bridge is up
  // The first click also shows the bridge is up. The field reads checked, so the snapshot was
  // taken after cmdOK's own listener ran.
  EXPECT_EQ(events.clicks[0].field("txtCustomerID"), "checked");     // read after the page's handler
  test::settle(500);  // the page's script goes on clicking meanwhile
  // cmdCancel's listener stops propagation, so this real click must not be reported. Only the
  // following cmdOK counts.
  mouse("cmdCancel");  // the page keeps this one to itself
  mouse("cmdOK");
  ASSERT_TRUE(waitUntil([&] { return events.clicks.size() >= 2; }));
  test::drainEvents();
  // Exactly two after draining: none of the script's clicks and not the stopped one. The script's
  // clicks on the link also never reached the other server.
  ASSERT_EQ(events.clicks.size(), 2u) << "a script's click or a stopped one was sent";
  EXPECT_EQ(events.clicks[1].path[0].id, "cmdOK");
  EXPECT_FALSE(elsewhere.asked("/away.htm"));
}

TEST_F(Browser, OtherServersPagesAreNeverShown) {
  test::HttpServer elsewhere;
  elsewhere.page("/away.htm", "<html><body>away</body></html>");
  // Every way to reach the other server is tried in turn: a link the customer clicks, a direct
  // navigate, a redirect from the own server, and a local file outside the program folder.
  server.page("/link.htm", "<html><body style='margin:0'><a id='away' href='" +
                               QByteArray::fromStdString(elsewhere.url("/away.htm")) +
                               "' style='display:block;width:200px;height:40px'>away</a></body></html>");
  server.redirect("/moved.htm", elsewhere.url("/away.htm"));
  QTemporaryDir outside;  // a file outside the program folder
  const QString file = outside.filePath("page.htm");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<html><body>customer's file</body></html>");
  f.close();

  load("/link.htm");
  events.navigations.clear();
  mouse("away");  // the customer follows the link
  test::settle(500);
  form->navigate(elsewhere.url("/away.htm"), 0);
  test::settle(500);
  form->navigate(server.url("/moved.htm"), 0);
  // Waiting for the request first makes sure the redirect was really answered before the pause
  // lets it end.
  ASSERT_TRUE(waitUntil([&] { return server.asked("/moved.htm"); }));
  test::settle(1000);  // the redirect's end
  form->navigate(file.toStdString(), 0);
  test::settle(500);
  load("/next.htm");  // what is allowed still loads, after all of them

  // The other server got no request at all, and no completion or navigation question names its
  // port or the outside file.
  EXPECT_TRUE(elsewhere.requests().empty());
  for (const std::string& url : events.completed) {
    EXPECT_EQ(url.find(std::to_string(elsewhere.port())), std::string::npos) << url;
    EXPECT_EQ(url.find("page.htm"), std::string::npos) << url;
  }
  for (const auto& [url, top] : events.navigations)
    EXPECT_EQ(url.find(std::to_string(elsewhere.port())), std::string::npos) << "the core was asked about " << url;

  // The advertisements show pages from anywhere.
  Recorder adEvents;
  // An Advertisement form, unlike the Logon form, loads the other server's page and completes it.
  auto ad = ui.createForm(FormKind::Advertisement);
  adEvents.view = static_cast<QtFormView*>(ad.get());
  ad->setEvents(&adEvents);
  ad->navigate(elsewhere.url("/away.htm"), 0);
  ASSERT_TRUE(waitUntil([&] { return !adEvents.completed.empty(); }));
  EXPECT_EQ(adEvents.completed.back(), elsewhere.url("/away.htm"));
}

// The bridge (and with it the web channel) exists only in the program's own
// pages: the server's and the program folder's.
TEST_F(Browser, TheBridgeServesOnlyTheProgramsOwnPages) {
  // The check runs in the application world, apart from the page's scripts. The bridge's
  // ovSetPolicy function is expected there only on the program's own pages.
  auto bridged = [&] {
    return jsIn(view, "typeof ovSetPolicy", QWebEngineScript::ApplicationWorld).toString() == "function";
  };
  load("/contract.htm");
  EXPECT_TRUE(bridged());
  form->navigate("about:blank", 0);
  ASSERT_TRUE(waitUntil([&] { return events.completed.back() == "about:blank"; }));
  EXPECT_FALSE(bridged());
  const std::size_t before = events.completed.size();
  form->navigate(std::string(OV_PROGRAM_FOLDER) + "/wsPassword.htm", 0);
  ASSERT_TRUE(waitUntil([&] { return events.completed.size() > before; }));
  EXPECT_TRUE(bridged());

  // Another server configured: the old server's pages lose the bridge.
  test::HttpServer next;
  next.page("/contract.htm", kContractPage);
  // Switching the configured address makes the new server's pages bridged. Switching back bridges
  // the first server's pages again.
  ui.setServerAddress("http://127.0.0.1:" + std::to_string(next.port()));
  form->navigate(next.url("/contract.htm"), 0);
  ASSERT_TRUE(waitUntil([&] { return events.completed.back() == next.url("/contract.htm"); }));
  EXPECT_TRUE(bridged());
  ui.setServerAddress("http://127.0.0.1:" + std::to_string(server.port()));
  form->navigate(server.url("/contract.htm"), 0);
  ASSERT_TRUE(waitUntil([&] { return events.completed.back() == server.url("/contract.htm"); }));
  EXPECT_TRUE(bridged());
}

TEST_F(Browser, AdvertisementsHearOnlyTheCustomersActivity) {
  test::HttpServer elsewhere;
  // Every 50 ms the page's script dispatches a keydown and clicks buy. None of these may reach the
  // core.
  elsewhere.page("/ad.htm", R"(<html><head><title>start</title></head><body style="margin:0">
<div id="buy" style="width:300px;height:100px">Buy</div>
<script>
setInterval(function () {
  document.dispatchEvent(new KeyboardEvent('keydown', {key: 'a', bubbles: true}));
  document.getElementById('buy').click();
  document.title = 'scripted';
}, 50);
</script></body></html>)");
  Recorder adEvents;
  auto ad = ui.createForm(FormKind::Advertisement);
  auto* adView = static_cast<QtFormView*>(ad.get());
  adEvents.view = adView;
  ad->setEvents(&adEvents);
  ad->setGeometry({0, 0, 600 * screen.twipsPerPixelX(), 400 * screen.twipsPerPixelY()});
  ad->setVisible(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(adView->window()));
  ad->navigate(elsewhere.url("/ad.htm"), 0);
  ASSERT_TRUE(waitUntil([&] { return !adEvents.completed.empty(); }));
  QWidget* target = adView->browser()->focusProxy();
  ASSERT_TRUE(waitUntil([&] { return jsIn(adView, "document.title").toString() == "scripted"; }));
  // The customer's mouse reaches the core: the bridge is up.
  int step = 0;
  // A real move getting through shows the advertisement's bridge is up before its other input is
  // judged.
  ASSERT_TRUE(waitUntil([&] {
    QTest::mouseMove(target, QPoint(10 + (step++ % 2) * 20, 10));
    return adEvents.pageMoves >= 1;
  }));
  test::settle(500);  // the page's script goes on sending keys and clicks meanwhile
  // A real click at (50, 50) falls inside buy's 300x100 box. The empty clicks list shows an
  // advertisement reports no click snapshot even for the customer's own click.
  QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(50, 50));
  QTest::mouseMove(target, QPoint(60, 60));
  const int moves = adEvents.pageMoves;
  // A new move arriving after the click shows the click's messages had time to come in before the
  // checks.
  ASSERT_TRUE(waitUntil([&] {
    QTest::mouseMove(target, QPoint(10 + (step++ % 2) * 20, 10));
    return adEvents.pageMoves > moves;
  }));
  EXPECT_EQ(adEvents.pageKeys, 0) << "the page's own key events were sent";
  EXPECT_TRUE(adEvents.clicks.empty());
  // A real key is forwarded, unlike the script's keys.
  ASSERT_TRUE(waitUntil([&] {
    QTest::keyClick(target, Qt::Key_X);
    return adEvents.pageKeys >= 1;
  }));
}

// Unloading a form from inside its own handler (a key on the window, a
// message from its page) must not delete the window under that handler.
TEST_F(Browser, AFormUnloadedInsideItsOwnHandlerGoesAfterIt) {
  load("/contract.htm");
  form->setPagePolicy(true, false, true);
  QPointer<QWidget> window = view->window();
  QWidget* target = view->browser()->focusProxy();
  // The form is destroyed from inside its own page-key handler. Its window must still exist while
  // that handler runs.
  events.whenPageKey = [&] {
    form.reset();
    EXPECT_FALSE(window.isNull());
  };
  mouse("txtCustomerID");
  ASSERT_TRUE(waitUntil([&] {
    // Keys are sent only while the form exists, since target belongs to its window.
    if (form) QTest::keyClick(target, Qt::Key_X);
    return !form;
  }));
  // Right after the reset the window is already gone or at least hidden. It is deleted later, once
  // the handler has returned.
  EXPECT_TRUE(window.isNull() || !window->isVisible());
  ASSERT_TRUE(waitUntil([&] { return window.isNull(); }));

  Recorder second;
  auto other = ui.createForm(FormKind::Advertisement);
  other->setEvents(&second);
  other->setVisible(true);
  QPointer<QWidget> otherWindow = static_cast<QtFormView*>(other.get())->window();
  // The same from a window key handler. Inside it the window still exists and is already hidden.
  second.whenKey = [&] {
    other.reset();
    ASSERT_FALSE(otherWindow.isNull());
    EXPECT_FALSE(otherWindow->isVisible());
  };
  // Delivered by the event loop, as the window system's keys are.
  QCoreApplication::postEvent(otherWindow, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
  ASSERT_TRUE(waitUntil([&] { return !other; }));
  ASSERT_TRUE(waitUntil([&] { return otherWindow.isNull(); }));
}

// A dialog's open: the blank page with the waiting text, then the server's
// page, which answers late.
TEST_F(Browser, TheWaitingTextShowsUntilASlowPageAnswers) {
  // A held page is not answered until release(), which keeps the waiting text on screen for the
  // checks.
  server.heldPage("/slow.htm", "<html><body style='background:#fff'>the server's page</body></html>");
  // Hidden so the main form does not cover the dialog when its window is captured.
  form->setVisible(false);  // nothing in front of the dialog
  Recorder dialogEvents;
  auto dialog = ui.createForm(FormKind::LogonUser);
  auto* dialogView = static_cast<QtFormView*>(dialog.get());
  dialogEvents.view = dialogView;
  dialog->setEvents(&dialogEvents);
  const float x = screen.twipsPerPixelX(), y = screen.twipsPerPixelY();
  dialog->setGeometry({100 * x, 100 * y, 400 * x, 200 * y});
  auto text = [&] { return jsIn(dialogView, "document.body ? document.body.innerText : ''").toString(); };
  // Lists every path asked of the server, for the failure messages.
  auto requested = [&] {
    std::string paths;
    for (const std::string& r : server.requests()) paths += r + " ";
    return paths;
  };
  // Dark pixels where the text is drawn: the window shows it, not a blank page.
  auto textDrawn = [&] {
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(dialogView->window()->winId()).toImage();
    int dark = 0;
    for (int py = 0; py < shot.height(); ++py)
      for (int px = 0; px < shot.width(); ++px) dark += qGray(shot.pixel(px, py)) < 100;
    return dark > 20;
  };

  for (int open = 1; open <= 2; ++open) {
    // Only the first open does the window's own load steps. Both opens then set the waiting text
    // and navigate to the slow page.
    if (open == 1) {  // first open: the window's load steps, then the page
      dialog->navigate("about:blank", 0);
      dialog->setBodyHtml(kWaitingPage);
      dialog->placeBrowser({0, 0, 400 * x, 200 * y});
    }
    // Counted by path: the browser asks for other things too (the last
    // page's icon), and the page must be held before it is released.
    const auto slowAsked = [&] { return std::count(server.requests().begin(), server.requests().end(), "/slow.htm"); };
    const auto asked = slowAsked();
    dialog->setBodyHtml(kWaitingPage);
    dialog->navigate(server.url("/slow.htm"), 0);
    dialog->setVisible(true);
    ASSERT_TRUE(waitUntil([&] { return slowAsked() > asked; })) << "open " << open << ": " << requested();
    ASSERT_TRUE(waitUntil([&] { return text().contains("Getting data from the server. Please wait!"); }))
        << "open " << open << ": " << text().toStdString();
    ASSERT_TRUE(waitUntil(textDrawn)) << "open " << open;
    // Only after the waiting text was seen in the page and on screen is the server's page let
    // through, and its text must then replace the waiting text.
    server.release();
    ASSERT_TRUE(waitUntil([&] { return text().contains("the server's page"); })) << "open " << open << ": " << requested();
  }
}

TEST(QtForms, GeometryRoundTripsInTwips) {
  QtScreen screen;
  QtUi ui{screen, "/nonexistent"};
  const float x = screen.twipsPerPixelX();
  ASSERT_GT(x, 0);
  // Twips per pixel is 1440 over the logical dpi; at 96 dpi that is 15.
  EXPECT_FLOAT_EQ(x, 1440.0f / QGuiApplication::primaryScreen()->logicalDotsPerInchX());
  auto form = ui.createForm(FormKind::HtmlMessage);
  const RectTwips r{100 * x, 50 * screen.twipsPerPixelY(), 300 * x, 166.0f * screen.twipsPerPixelY()};
  // Set in twips and read back unchanged, including the 166-pixel height.
  form->setGeometry(r);
  const RectTwips g = form->geometry();
  EXPECT_FLOAT_EQ(g.left, r.left);
  EXPECT_FLOAT_EQ(g.top, r.top);
  EXPECT_FLOAT_EQ(g.width, r.width);
  EXPECT_FLOAT_EQ(g.height, r.height);
  form->setCaption("DA Duvuradaduv");
  EXPECT_EQ(static_cast<QtFormView*>(form.get())->window()->windowTitle(), "DA Duvuradaduv");
  // The window handle is non-zero for a created form.
  EXPECT_NE(form->handle(), 0u);

  const RectTwips work = screen.workArea();
  EXPECT_GT(work.width, 0);
  // The work area has a positive width no wider than the screen.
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

  // Covering widens the window to the virtual desktop. The browser keeps the form's place, offset
  // by the desktop's top-left: with the desktop at (0, 0), it sits at (100, 50), 320x200.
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
  // While covering, hiding is ignored: the form stays visible and the window still spans the
  // desktop.
  form->setVisible(false);
  EXPECT_TRUE(form->visible());
  EXPECT_EQ(view->window()->geometry(), desktop);

  form->setCovering(false);
  // Uncovering puts the window at the form's last rectangle, (200, 80, 320, 200), with the browser
  // back at its corner.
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
  // The network configuration form has no browser: its fields are line edits named after the field
  // ids.
  EXPECT_EQ(view->browser(), nullptr);
  const std::map<std::string, QString> labels = {{"txtServerName", "Server Name or IP Address"},
                                                 {"txtTCPIpPort", "TCP/IP Port"},
                                                 {"txtHttpPort", "HTPP Port"},
                                                 {"txtWorkstationName", "Workstation Name"}};
  for (const auto& [name, label] : labels) {
    // The text round-trips unchanged, byte 0xE9 included. Each edit must have a label whose buddy
    // is that edit and whose text is the one listed.
    form->setFieldText(name, "v-" + name + "\xE9");
    EXPECT_EQ(form->fieldText(name), "v-" + name + "\xE9");
    auto* edit = view->window()->findChild<QLineEdit*>(QString::fromStdString(name));
    ASSERT_NE(edit, nullptr) << name;
    bool labelled = false;
    for (QLabel* l : view->window()->findChildren<QLabel*>())
      if (l->buddy() == edit && l->text() == label) labelled = true;
    EXPECT_TRUE(labelled) << name;
  }
  // An unknown field gives an empty string.
  EXPECT_EQ(form->fieldText("txtNoSuch"), "");
  view->window()->findChild<QPushButton*>("cmdOK")->click();
  view->window()->findChild<QPushButton*>("cmdCancel")->click();
  // Buttons are reported by object name, in click order.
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
  // The first handler destroys the other form during the broadcast. Its handler then does not run
  // that round, and the next change reaches only the form still alive.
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
  // messageBox blocks in a modal loop, so a 20 ms timer finds the active modal box, records its
  // text, caption and button count, and accepts it so the call returns.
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
  // The caption bytes arrive as text, with byte 0xE9 shown as é.
  EXPECT_EQ(seenCaption, QString::fromUtf8("Café"));
  EXPECT_EQ(buttons, 1);
}

TEST(QtForms, LiveFormsAreListedUntilDestroyed) {
  QtScreen screen;
  QtUi ui{screen, "/nonexistent"};
  auto a = ui.createForm(FormKind::Logon);
  {
    auto b = ui.createForm(FormKind::Advertisement);
    // forms() lists every live form. b leaves the list when its unique_ptr is destroyed at the end
    // of the block.
    EXPECT_EQ(ui.forms().size(), 2u);
  }
  EXPECT_EQ(ui.forms().size(), 1u);
}

}  // namespace
}  // namespace ov::qt
