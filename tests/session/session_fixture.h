/*
 * Builds one Workstation on the fake platform, with recording doubles for the other subsystems, so
 * session tests can drive it and then inspect what it did. Each Recording* double turns every call
 * into a single string in its Calls list, and tests check those strings with has() or contains().
 * The constructor seeds the server name, port and workstation name that mainPageUrl() and
 * profileUrl() spell out. A test usually calls start() to load and activate the main window, then
 * state() to feed state messages the way the dispatcher stores them. After that it reads the fake
 * platform's logs and the recording doubles.
 */
#pragma once
// The session object, the main window and the lockdown parts on the fake
// platform, with recording stand-ins for the other subsystems.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/form.h"
#include "app/globals.h"
#include "app/services.h"
#include "config/settings.h"
#include "link/message_fields.h"
#include "platform/fake/fake_platform.h"
#include "session/workstation.h"

namespace ov::testing {

// Exact-match search for call lists that are not kept in a Calls, such as fp.hooks.calls or
// fp.processes.calls.
inline bool contains(const std::vector<std::string>& calls, const std::string& c) {
  return std::find(calls.begin(), calls.end(), c) != calls.end();
}

// Every call as one text: "ShowForm ShowMessage|text|id|param".
struct Calls {
  std::vector<std::string> calls;
  void add(const std::string& c) { calls.push_back(c); }
  bool has(const std::string& c) const { return std::find(calls.begin(), calls.end(), c) != calls.end(); }
};

// The four arguments are joined with "|", so an empty parameter leaves a trailing bar, as in
// "ShowMessage|Hello|1017|".
struct RecordingMessageDialog : MessageDialog, Calls {
  void ShowForm(const std::string& pID, const std::string& msgEnglish, const std::string& msgID,
                const std::string& msgParametar) override {
    add(pID + "|" + msgEnglish + "|" + msgID + "|" + msgParametar);
  }
};

// Keeps its own visibility flag so isVisible() follows the last ShowForm or hideDialog. Tests may
// set `shown` directly to stand for a dialog that is already open.
struct RecordingDialog : Dialog, Calls {
  void ShowForm(const std::string& pID, const std::string& argument) override {
    add(pID + "|" + argument);
    shown = true;
  }
  bool isVisible() const override { return shown; }
  void hideDialog() override {
    add("hide");
    shown = false;
  }
  bool shown = false;
};

struct RecordingTimeout : TimeoutWarning, Calls {
  void ShowMessage() override { add("ShowMessage"); }
};

// Outgoing messages go to `sent` rather than to `calls`, so tests can compare the exact list of
// messages apart from the socket operations.
struct RecordingLink : ServerLink, Calls {
  void send(const std::string& message) override { sent.push_back(message); }
  void closeSocket() override { add("closeSocket"); }
  void Reconnect() override { add("Reconnect"); }
  std::vector<std::string> sent;
};

struct RecordingAds : Advertising, Calls {
  void ResetAdTimers() override { add("ResetAdTimers"); }
  void DeactivateAdvertisements() override { add("DeactivateAdvertisements"); }
  void StartAdCountdown() override { add("StartAdCountdown"); }
  // Records only field 2 of the message; the actions test expects "32|60|0|" to be recorded as
  // "SaveAdProfile 60".
  void SaveAdProfile(const MessageFields& fields) override { add("SaveAdProfile " + fields[2]); }
};

struct RecordingSecurity : SecurityStore, Calls {
  void SaveSecurityOptions(std::int16_t secure, const std::string& password) override {
    add(std::to_string(secure) + "|" + password);
  }
};

struct RecordingLanguage : LanguageStore, Calls {
  void ReceiveLanguage(const MessageFields& fields) override { add("language " + fields[3]); }
  void ReceiveCharset(const MessageFields& fields) override { add("charset " + fields[2]); }
};

// A form of another subsystem, loaded so that locking has something to close.
struct OtherForm : Form {
  // Adds nothing to Form; it exists only so a test can load forms of other kinds next to the main
  // window.
  OtherForm(FormKind kind, Ui& ui, FormRegistry& forms) : Form(kind, ui, forms) {}
};

class SessionFixture : public ::testing::Test {
 protected:
  // These three values make up the URLs that mainPageUrl() and profileUrl() hard-code, so changing
  // one side means changing the other. PreventUnload starts as true so the close tests can see it
  // cleared.
  SessionFixture() {
    globals.ServerName = "cafe";
    globals.HttpPort = "8080";
    globals.PreventUnload = true;
    settings.SaveConfigValue("NetConfig", "WorkstationName", "WS7");
  }

  // Loads the main window as start-up does; the first activation follows
  // when `activate`.
  void start(bool activate = true) {
    ws.mainWindow.load();
    if (activate) ws.mainWindow.onActivate();
  }

  // A state message as the dispatcher stores it.
  void state(std::int32_t wsState, std::int16_t internetActive = 0) {
    // The previous state is saved before the new one is written, so updateState() can tell a first
    // state 1 (reload and unlock) from a repeated one (labels only).
    ws.record.oldWsState = ws.record.wsState;
    ws.record.wsState = wsState;
    ws.record.InternetActive = internetActive;
    ws.Client.updateState();
  }

  // A window of another program.
  Hwnd addWindow(const std::string& className, ProcessId pid, const std::string& title = "", Hwnd parent = 0) {
    fake::FakeWindowSystem::Window w;
    w.className = className;
    w.title = title;
    w.pid = pid;
    w.parent = parent;
    return fp.windows.addWindow(w);
  }

  // The fake UI files the main window's view under FormKind::Logon.
  fake::FakeFormView& mainView() { return *fp.ui.view(FormKind::Logon); }
  Hwnd mainHwnd() { return ws.mainWindow.handle(); }
  std::string mainPageUrl() const { return "http://cafe:8080/ws/wsMain.asp?wsName=WS7"; }
  std::string profileUrl() const { return "http://cafe:8080/ws/wsLogonProfile.asp?wsName=WS7"; }

  fake::FakePlatform fp;
  // Built from fp, so it must stay declared after fp.
  Platform platform = fp.platform();
  Globals globals;
  FormRegistry forms;
  // Configuration is written to the fake registry and log, so the constructor's SaveConfigValue
  // lands where the fake platform can see it.
  Settings settings{fp.registry, fp.log};
  RecordingMessageDialog messages;
  RecordingDialog logonUser, changePassword, customerHistory, serviceOrder, netConfig;
  RecordingTimeout timeout;
  RecordingLink link;
  RecordingAds ads;
  RecordingSecurity security;
  RecordingLanguage language;
  SessionRecord record;
  // Declared last because it takes references to every member above it. Members are initialised in
  // declaration order, so moving ws higher would hand it objects that are not yet constructed.
  Workstation ws{platform, globals, forms, settings, record,
                 SessionServices{messages, logonUser, changePassword, customerHistory, serviceOrder, netConfig,
                                 timeout, link, ads, security, language}};
};

}  // namespace ov::testing
