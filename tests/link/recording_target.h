/*
 * A CommandTarget for tests that turns each overridden call into one line of text in calls, in
 * call order, so a test can compare the whole sequence with a list of expected strings. Arguments
 * follow the call's name. ShowMessage and SaveSecurityOptions put their strings in brackets, so an
 * empty value still shows. Calls that take MessageFields record only the field count and keep a
 * copy of the fields in lastFields for closer checks. session() hands out the record member, so a
 * test can set or read the session state the code under test sees.
 */
#pragma once
// A CommandTarget that records every call, in order, as text.
#include <string>
#include <vector>

#include "link/command_target.h"
#include "link/message_fields.h"

namespace ov::test {

class RecordingTarget : public CommandTarget {
 public:
  SessionRecord& session() override { return record; }
  void updateState() override { log("updateState"); }
  void SendPing() override { log("SendPing"); }
  void ShutDown() override { log("ShutDown"); }
  void EnableCtrlAltDel(std::int16_t s) override { log("EnableCtrlAltDel " + std::to_string(s)); }
  void ShowMessage(const std::string& text, const std::string& id) override {
    log("ShowMessage [" + text + "] [" + id + "]");
  }
  void CleanUpApplications() override { log("CleanUpApplications"); }
  void CloseAndKillWindow(std::int32_t h) override { log("CloseAndKillWindow " + std::to_string(h)); }
  void CloseForeignWindow(std::int32_t h) override { log("CloseForeignWindow " + std::to_string(h)); }
  void CloseClientAsked() override { log("CloseClientAsked"); }
  void ReceiveLanguage(const MessageFields& f) override { log("ReceiveLanguage", f); }
  void ReceiveCharset(const MessageFields& f) override { log("ReceiveCharset", f); }
  void Restart() override { log("Restart"); }
  void ApplyPolicy() override { log("ApplyPolicy"); }
  void ReceiveDisallowedUrls(const MessageFields& f) override { log("ReceiveDisallowedUrls", f); }
  void SaveAdProfile(const MessageFields& f) override { log("SaveAdProfile", f); }
  void ShowTimeoutMessage() override { log("ShowTimeoutMessage"); }
  void PlaySound(const std::string& file) override { log("PlaySound " + file); }
  void SaveSecurityOptions(std::int16_t secure, const std::string& pw) override {
    log("SaveSecurityOptions " + std::to_string(secure) + " [" + pw + "]");
  }
  void SetDefaultPolicyOnExit(std::int16_t v) override { log("SetDefaultPolicyOnExit " + std::to_string(v)); }

  SessionRecord record;
  std::vector<std::string> calls;
  MessageFields lastFields;

 private:
  void log(const std::string& c) { calls.push_back(c); }
  // Only the latest fields are kept, and each such call overwrites the copy from the one before.
  void log(const std::string& c, const MessageFields& f) {
    calls.push_back(c + " " + std::to_string(f.count()));
    lastFields = f;
  }
};

}  // namespace ov::test
