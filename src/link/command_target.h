/*
 * A pure interface: the command processor holds a reference to it and calls one method per command
 * number, given in the comment beside each. Commands 15, 16 and 27 share one method, and command
 * 35 reaches two. The methods that take MessageFields read the message's fields themselves, so the
 * layout of those commands is left to the implementation.
 */
#pragma once
// The operations that the server's commands reach, implemented by the
// session object.
#include <cstdint>
#include <string>

#include "session/session_record.h"

namespace ov {

// This is only a declaration: the methods below take it by reference, so including this header
// does not need its definition.
class MessageFields;

class CommandTarget {
 public:
  // The session object is reached through this base, and the virtual destructor lets it be
  // destroyed that way.
  virtual ~CommandTarget() = default;
  virtual SessionRecord& session() = 0;       // command 0 stores into it
  virtual void updateState() = 0;              // 0, after storing
  virtual void SendPing() = 0;                 // 0, the reply
  virtual void ShutDown() = 0;                 // 7
  virtual void EnableCtrlAltDel(std::int16_t state) = 0;  // 13
  // 15, 16, 27: frmHtmlMessage.ShowForm "ShowMessage".
  virtual void ShowMessage(const std::string& msgEnglish, const std::string& msgID) = 0;
  virtual void CleanUpApplications() = 0;      // 19
  virtual void CloseAndKillWindow(std::int32_t hwnd) = 0;  // 20
  virtual void CloseForeignWindow(std::int32_t hwnd) = 0;  // 21
  virtual void CloseClientAsked() = 0;         // 22: the café's close
  virtual void ReceiveLanguage(const MessageFields& fields) = 0;  // 23
  virtual void ReceiveCharset(const MessageFields& fields) = 0;   // 24
  virtual void Restart() = 0;                  // 28
  virtual void ApplyPolicy() = 0;              // 29
  virtual void ReceiveDisallowedUrls(const MessageFields& fields) = 0;  // 31
  virtual void SaveAdProfile(const MessageFields& fields) = 0;          // 32
  virtual void ShowTimeoutMessage() = 0;       // 33
  virtual void PlaySound(const std::string& file) = 0;  // 34
  virtual void SaveSecurityOptions(std::int16_t secure, const std::string& password) = 0;  // 35
  virtual void SetDefaultPolicyOnExit(std::int16_t value) = 0;  // 35
};

}  // namespace ov
