#pragma once
// The one rule for how the program's own windows stand above the lock's
// cover, bottom first: the lock page (the main window), the dialogs, the
// advertisements, the message boxes (each above the dialog that opened it,
// since they come after every dialog) and last the toolkit's own short-lived
// windows (menus, tool tips). Within a layer the window raised last is on
// top. The keyboard belongs to the top one.
#include <cstdint>
#include <vector>

#include "platform/ports/ui.h"

class QWidget;

namespace ov::qt {

enum class WindowLayer { LockPage, Dialog, Advertisement, MessageBox, Popup };

WindowLayer layerOf(FormKind kind);

struct OwnWindow {
  QWidget* widget = nullptr;
  WindowLayer layer = WindowLayer::Dialog;
  std::uint64_t raisedAt = 0;  // larger: raised later
};

// The windows in the order they must stand, bottom first.
std::vector<QWidget*> stackingOrder(std::vector<OwnWindow> windows);

}  // namespace ov::qt
