#pragma once
// The screen as the forms see it: sizes in twips, the work area, and word of
// display changes. The X11 window system delegates its screen queries here.
#include <QObject>
#include <functional>
#include <vector>

#include "platform/ports/types.h"

class QScreen;

namespace ov::qt {

class QtScreen : public QObject {
  Q_OBJECT
 public:
  QtScreen();

  RectTwips workArea() const;
  float screenWidth() const;  // twips
  float screenHeight() const;
  float twipsPerPixelX() const;  // 1440 / logical DPI
  float twipsPerPixelY() const;

  // Runs `handler` after every change of the screen's geometry, work area or
  // resolution (from the event loop, once for a burst of changes).
  void onDisplayChanged(std::function<void()> handler);
  // Tells every handler that the display changed.
  void changed();

 private:
  void watch(QScreen* screen);
  void changeSoon();

  std::vector<std::function<void()>> handlers_;
  bool changePending_ = false;
};

}  // namespace ov::qt
