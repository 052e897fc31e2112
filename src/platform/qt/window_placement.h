#pragma once
// Where a form's window and its page stand. The core places a form in twips,
// its size including a caption and borders of its own. While the form covers
// the desktop (the lock) its window stands over every monitor: above the
// native cover when there is one (the cover is what locks; the window keeps
// its place above it), else the window itself spans the desktop with the page
// where the core placed the form. The lock's stand-in fills the window, its
// name and button on the primary monitor.
#include <QRect>

#include "platform/ports/ui.h"

class QWidget;

namespace ov::qt {

class QtUi;

class WindowPlacement {
 public:
  WindowPlacement(QtUi& ui, FormKind kind, QWidget* window) : ui_(ui), kind_(kind), window_(window) {}
  // The page's browser and the lock's stand-in move with the window.
  void setBrowser(QWidget* browser) { browser_ = browser; }
  void setStandIn(QWidget* standIn) { standIn_ = standIn; }

  RectTwips geometry() const;
  void setGeometry(const RectTwips& rect);
  // Where the page sits within the form.
  void placeBrowser(const RectTwips& rect);
  bool covering() const { return covering_; }
  // Covers the desktop (engages the native cover first) or goes back to
  // where the core placed the form.
  void setCovering(bool covering);
  void windowResized();
  // The page where the core placed the form; within the window while it
  // spans the desktop.
  void placePage();

 private:
  QRect desktop() const;
  // Without a native cover the covering window itself spans the desktop.
  bool spansDesktop() const;
  void cover();

  QtUi& ui_;
  FormKind kind_;
  QWidget* window_;
  QWidget* browser_ = nullptr;
  QWidget* standIn_ = nullptr;
  bool browserPlaced_ = false;  // until placed, the browser fills the window
  bool covering_ = false;
  // While the window spans the desktop, where the core placed the form.
  QRect formRect_;
  QRect browserRect_;
};

}  // namespace ov::qt
