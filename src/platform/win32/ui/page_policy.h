#pragma once
// What a window's pages do at once, before the program answers: whether a
// click keeps its default action, whether the context menu opens, whether
// key presses and mouse moves are forwarded.
#include <string>
#include <vector>

#include "platform/ports/ui.h"

namespace ov::win32 {

struct PagePolicy {
  bool clickDefault = true;
  bool contextMenu = true;
  bool forwardActivity = false;
};

// The policy of each window's pages until the core says otherwise.
PagePolicy defaultPolicy(FormKind kind);

// The page side of the bridge (page_bridge.js) for the web view: it runs in
// every document, and goes on only in those under one of `prefixes` (none:
// every document); without `clicks` it forwards only the context menu and
// the customer's activity. Messages go through the web view's postMessage,
// each starting with `secret` and a space.
std::wstring bridgeScript(const PagePolicy& policy, const std::vector<std::wstring>& prefixes, bool clicks,
                          const std::wstring& secret);
// A new secret for the bridge's messages: 32 random hex digits.
std::wstring newBridgeSecret();
// Script that changes the policy of the page already shown.
std::wstring policyUpdateScript(const PagePolicy& policy);

}  // namespace ov::win32
