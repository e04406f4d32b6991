// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/log/LogWindow.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "desktop/log/LogTexts.h"

namespace korvane::desktop {
namespace {

// The file's CR LF would otherwise leave a stray CR on every line; a lone CR or LF inside an
// event's text is kept as it came.
QString shownForm(const std::string& text) {
    QString shown = QString::fromUtf8(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

}  // namespace

LogWindow::LogWindow(QWidget* parent) : QWidget(parent, Qt::Window), view_(new QPlainTextEdit(this)) {
    setWindowTitle(QStringLiteral("Activity Log"));
    view_->setReadOnly(true);
    // Log lines are never wrapped: a long path stays on its own line.
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setFont(logFont());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    resize(720, 420);
    catchUpTimer_ = new QTimer(this);
    catchUpTimer_->setSingleShot(true);
    catchUpTimer_->setInterval(100);
    connect(catchUpTimer_, &QTimer::timeout, this, &LogWindow::catchUp);
}

QFont LogWindow::logFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Where the system's fixed font is missing, the fallback is a monospaced one too.
    font.setStyleHint(QFont::Monospace);
    return font;
}

void LogWindow::setContent(const LogViewContent& content) { setText(logViewText(content)); }

void LogWindow::setText(std::string text) {
    hiddenMore_.clear();
    if (!isVisible()) {
        hiddenWhole_ = std::move(text);
        return;
    }
    display(shownForm(text), true);
}

void LogWindow::appendText(const std::string& more) {
    hiddenMore_ += more;
    // Shown, new lines are laid out a few times a second, not once per line of a fast run.
    if (isVisible() && !catchUpTimer_->isActive()) catchUpTimer_->start();
}

void LogWindow::display(const QString& text, bool whole) {
    // A reader at the end keeps following the live log; one who scrolled back is left there.
    QScrollBar* bar = view_->verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    const int kept = bar->value();
    if (whole) {
        view_->setPlainText(text);
    } else {
        QTextCursor end(view_->document());
        end.movePosition(QTextCursor::End);
        end.insertText(text);
    }
    bar->setValue(following ? bar->maximum() : kept);
}

void LogWindow::catchUp() {
    if (hiddenWhole_) display(shownForm(*std::exchange(hiddenWhole_, std::nullopt)), true);
    if (!hiddenMore_.empty()) display(shownForm(std::exchange(hiddenMore_, std::string())), false);
}

void LogWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    catchUp();
}

void LogWindow::showLog(ActivityLog& logger) {
    logger.showLog();
    QWidget::show();
    raise();
    activateWindow();
}

QString LogWindow::shownText() const {
    const QString start = hiddenWhole_ ? shownForm(*hiddenWhole_) : view_->toPlainText();
    return start + shownForm(hiddenMore_);
}

}  // namespace korvane::desktop
