#pragma once
// The session as the café server last reported it.
#include <cstdint>
#include <string>

#include "app/convert.h"

namespace ov {

struct SessionRecord {
  std::string currentUser;
  std::string Password;
  std::int16_t AllocatedTime = 0;
  Currency AllocatedAmount;
  std::string LogonTime;
  std::string ElapsedTime;
  Currency BillingRate;
  std::string amount;
  std::int32_t wsState = -1;
  std::int32_t oldWsState = -1;
  std::int16_t InternetActive = 0;
  std::int16_t CanChangePassword = 0;
  bool SocketConnection = false;
  std::int32_t Timer = 0;  // seconds of silence
  std::string RemainingTime;
  std::string RemainingAmount;
  std::int32_t HideSB = 0;
  std::int32_t StartAdAfter = 0;  // seconds
  std::string TotalBilled;
  std::string TotalPayment;
  std::string Balance;
};

}  // namespace ov
