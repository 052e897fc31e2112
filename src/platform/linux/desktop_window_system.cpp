#include "platform/linux/desktop_window_system.h"
