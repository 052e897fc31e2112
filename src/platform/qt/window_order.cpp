/*
 * Maps a form's kind to its layer and gives the program's windows bottom first, ordered by layer
 * and then by when each was raised.
 */
#include "platform/qt/window_order.h"

#include <algorithm>

namespace ov::qt {

WindowLayer layerOf(FormKind kind) {
  switch (kind) {
    case FormKind::Logon:
      return WindowLayer::LockPage;
    case FormKind::Advertisement:
      return WindowLayer::Advertisement;
    default:
      return WindowLayer::Dialog;
  }
}

std::vector<QWidget*> stackingOrder(std::vector<OwnWindow> windows) {
  // Layers compare in their WindowLayer order, LockPage lowest. Windows equal in both layer and
  // raisedAt keep the caller's order, since the sort is stable.
  std::stable_sort(windows.begin(), windows.end(), [](const OwnWindow& a, const OwnWindow& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    return a.raisedAt < b.raisedAt;
  });
  std::vector<QWidget*> out;
  out.reserve(windows.size());
  for (const OwnWindow& w : windows) out.push_back(w.widget);
  return out;
}

}  // namespace ov::qt
