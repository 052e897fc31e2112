/*
 * Package build: the development-only switches stay off.
 */
#include "platform/build_mode/build_mode.h"

namespace ov {

bool developmentBuild() { return false; }

}  // namespace ov
