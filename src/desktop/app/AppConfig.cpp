// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/app/AppConfig.h"

namespace korvane::desktop {

const char* applicationVersion() { return KORVANE_VERSION; }

}  // namespace korvane::desktop
