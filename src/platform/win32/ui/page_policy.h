#pragma once
// The web view's side of a window's page policy (platform/page): the bridge
// script that applies it in every page, and the script that changes it.
#include <string>
#include <vector>

#include "platform/page/page_policy.h"
#include "platform/ports/ui.h"

namespace ov::win32 {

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
