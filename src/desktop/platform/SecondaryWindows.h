// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every secondary window of the program does (the log, the schedule): it opens centred on
// the main window and wholly on its screen, and Escape closes it (a drop-down open in it takes
// Escape first and closes only itself).

class QWidget;

namespace korvane::desktop {

// Moves `window` (not yet shown) so that it is centred on `over` and lies inside the available
// part of `over`'s screen; a window larger than the screen is put at the screen's top left.
void placeOver(QWidget& window, const QWidget& over);
// Escape closes `window`.
void closeOnEscape(QWidget& window);

}  // namespace korvane::desktop
