#pragma once
// The declarations the web view's SDK header takes from the Windows SDK and
// MinGW does not ship. WebView2.h includes this file by name.
#include <windows.h>

typedef struct EventRegistrationToken {
  __int64 value;
} EventRegistrationToken;
