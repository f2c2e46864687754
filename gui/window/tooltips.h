#pragma once

#include "gui/window/controls.h"

namespace bs {

// Says on every control what it does and in which unit.
void addToolTips(Controls &controls);

} // namespace bs
