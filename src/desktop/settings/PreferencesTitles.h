// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the preferences panel calls each setting, and the entries of its three lists. A list's
// position is the stored value, so every list keeps its entries at the positions the overwrite
// plan gives them meaning; a position that means nothing of its own is a separator, which takes
// the position and cannot be chosen.

#include <QString>
#include <QStringList>

#include "settings/SettingKey.h"

namespace korvane::desktop {

// The check box's title (boolean settings) or the label beside the list (integer settings).
QString preferenceTitle(SettingKey key);
// A one-line explanation for the control's tool tip; empty where the title says it all.
QString preferenceToolTip(SettingKey key);

// The entries of an integer setting's list, by position; a null QString marks a separator.
// Empty for a boolean setting.
QStringList listEntries(SettingKey key);

}  // namespace korvane::desktop
