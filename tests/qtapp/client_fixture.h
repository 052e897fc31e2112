#pragma once
// Runs the real ovclient (and, when asked, cafe-sim) under the test's
// display, with a registry of its own in a temporary folder.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "platform/fake/fake_system.h"
#include "platform/posix/sqlite_registry.h"
#include "x_display.h"

namespace ov::qtapp {

inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// Lets the loop run for a while: only to give a refused request its chance.
inline void settle(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

inline quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  return probe.serverPort();
}

inline std::string program(const char* name) { return std::string(OV_BUILD_DIR) + "/" + name; }

class ClientFixture : public ::testing::Test {
 protected:
  static constexpr const char* kNetConfig = "SOFTWARE\\OrvaneSoft\\Orvane\\2003\\NetConfig";

  void SetUp() override {
    if (!x.ok()) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(registryDir.isValid());
  }
  void TearDown() override {
    for (QProcess* p : {&client, &cafe}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->kill();
      p->waitForFinished(10000);
    }
  }

  Registry& registry() {
    if (!registry_) registry_ = std::make_unique<SqliteRegistry>(registryDir.path().toStdString(), log_);
    return *registry_;
  }
  void setText(RegRoot root, const std::string& key, const std::string& name, const std::string& value) {
    registry().createKey(root, key, nullptr);
    registry().setValue(root, key, name, RegValue::text(value));
  }
  bool keyExists(RegRoot root, const std::string& key) { return registry().openKey(root, key, false) == RegStatus::Ok; }

  void configure(quint16 linkPort, quint16 httpPort) {
    setText(RegRoot::LocalMachine, kNetConfig, "Server", "127.0.0.1");
    setText(RegRoot::LocalMachine, kNetConfig, "Port", std::to_string(linkPort));
    setText(RegRoot::LocalMachine, kNetConfig, "HttpPort", std::to_string(httpPort));
    setText(RegRoot::LocalMachine, kNetConfig, "WorkstationName", "PC-01");
  }

  void startClient() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OV_REGISTRY_DIR", registryDir.path());
    env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.setStandardOutputFile(QProcess::nullDevice());
    client.start(QString::fromStdString(program("ovclient")), {});
    ASSERT_TRUE(client.waitForStarted(10000));
  }

  void startCafe(quint16 linkPort, quint16 httpPort) {
    cafe.setProcessChannelMode(QProcess::SeparateChannels);
    cafe.setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(&cafe, &QProcess::readyReadStandardOutput, [this] { cafeLog += cafe.readAllStandardOutput(); });
    cafe.start(QString::fromStdString(program("cafe-sim")),
               {"--port", QString::number(linkPort), "--http-port", QString::number(httpPort)});
    ASSERT_TRUE(cafe.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return cafeLog.contains("listening"); }, 20000));
  }
  void cafeCommand(const char* line) {
    cafe.write(QByteArray(line) + "\n");
    cafe.waitForBytesWritten(5000);
  }
  // Whether the client sent `text` after cafe-sim's log reached `from`
  // (cafe-sim also sends state messages of its own, so counts prove little).
  bool cafeReceivedAfter(qsizetype from, const char* text) {
    return from >= 0 && cafeLog.indexOf(QByteArray("<- PC-01: ") + text + "\n", from) >= 0;
  }
  // Where cafe-sim logged sending a state message with this state.
  qsizetype cafeSentState(int state) {
    return cafeLog.indexOf("-> PC-01: 0|||0|0|||0||" + QByteArray::number(state) + "|");
  }

  // The client's main window: of its viewable windows, the largest (the lock
  // screen covers the others).
  xcb_window_t mainWindow() {
    xcb_window_t best = 0;
    int bestArea = 0;
    for (xcb_window_t w : x.windowsOf(client.processId())) {
      if (!x.viewable(w)) continue;
      const QSize size = x.size(w);
      if (size.width() * size.height() > bestArea) best = w, bestArea = size.width() * size.height();
    }
    return best;
  }

  XDisplay x;
  QTemporaryDir registryDir;
  QProcess client, cafe;
  QByteArray cafeLog;

 private:
  fake::FakeLog log_;
  std::unique_ptr<SqliteRegistry> registry_;
};

}  // namespace ov::qtapp
