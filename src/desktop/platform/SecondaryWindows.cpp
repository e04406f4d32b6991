// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/platform/SecondaryWindows.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QShortcut>
#include <QWidget>
#include <algorithm>

namespace korvane::desktop {

void placeOver(QWidget& window, const QWidget& over) {
    // Uses the primary screen when `over` has none. With no screen at all, the window is left
    // where it is.
    const QScreen* screen = over.screen() ? over.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    // A window not yet shown has no frame: the window manager will give it one like the main
    // window's.
    QRect frame = window.frameGeometry();
    // Equal geometries mean no frame yet. The frame margins of `over` are borrowed, so the
    // centring allows for the frame to come.
    if (frame == window.geometry()) {
        const QRect inner = over.geometry(), outer = over.frameGeometry();
        frame = frame.marginsAdded(QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                            outer.right() - inner.right(), outer.bottom() - inner.bottom()));
    }
    frame.moveCenter(over.frameGeometry().center());
    // The max guards a frame wider than the screen. With available x from 0 to 1919 and a width of
    // 2000, the upper bound is 1919-2000+1=-80, max gives 0, and x becomes 0.
    const int x = std::clamp(frame.left(), available.left(),
                             std::max(available.left(), available.right() - frame.width() + 1));
    const int y = std::clamp(frame.top(), available.top(),
                             std::max(available.top(), available.bottom() - frame.height() + 1));
    window.move(x, y);
}

void closeOnEscape(QWidget& window) {
    // The shortcut is a child of `window` and is deleted with it.
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    QObject::connect(shortcut, &QShortcut::activated, &window, &QWidget::close);
}

}  // namespace korvane::desktop
