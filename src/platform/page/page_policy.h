#pragma once
// What a window's pages do at once, before the program answers: whether a
// click keeps its default action, whether the context menu opens, whether
// key presses and mouse moves are forwarded. The same on every platform.
#include "platform/ports/ui.h"

namespace ov {

struct PagePolicy {
  bool clickDefault = true;
  bool contextMenu = true;
  bool forwardActivity = false;
};

// The policy of each window's pages until the core says otherwise.
PagePolicy defaultPolicy(FormKind kind);

}  // namespace ov
