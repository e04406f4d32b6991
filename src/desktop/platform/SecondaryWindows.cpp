// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/platform/SecondaryWindows.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QWidget>
#include <algorithm>

namespace korvane::desktop {

void placeOver(QWidget& window, const QWidget& over) {
    const QScreen* screen = over.screen() ? over.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    // The frame is not known before the window manager has framed the window once: its size
    // stands for it.
    QRect frame = window.frameGeometry();
    frame.moveCenter(over.frameGeometry().center());
    const int x = std::clamp(frame.left(), available.left(),
                             std::max(available.left(), available.right() - frame.width() + 1));
    const int y = std::clamp(frame.top(), available.top(),
                             std::max(available.top(), available.bottom() - frame.height() + 1));
    window.move(x, y);
}

void closeOnEscape(QWidget& window) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    QObject::connect(shortcut, &QShortcut::activated, &window, &QWidget::close);
}

}  // namespace korvane::desktop
