#pragma once
// Qt keys as the virtual-key codes and shift states the core's handlers use.
#include <Qt>

namespace ov::qt {

// 0 when the key has no virtual-key code.
int virtualKey(int qtKey);
// 1 Shift, 2 Ctrl, 4 Alt, added together.
int shiftState(Qt::KeyboardModifiers modifiers);

}  // namespace ov::qt
