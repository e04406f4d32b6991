#include "desktop/log/LogWindow.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace korvane::desktop {

LogWindow::LogWindow(QWidget* parent) : QWidget(parent, Qt::Window), view_(new QPlainTextEdit(this)) {
    setWindowTitle(QStringLiteral("Activity Log"));
    view_->setReadOnly(true);
    // Log lines are never wrapped: a long path stays on its own line.
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    resize(720, 420);
}

void LogWindow::setText(std::string text) {
    // The file's CR LF would otherwise leave a stray CR on every line; a lone CR or LF inside an
    // event's text is kept as it came.
    QString shown = QString::fromUtf8(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A reader at the end keeps following the live log; one who scrolled back is left there.
    QScrollBar* bar = view_->verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    const int kept = bar->value();
    view_->setPlainText(shown);
    bar->setValue(following ? bar->maximum() : kept);
    view_->repaint();
}

void LogWindow::showLog(DovrelLogger& logger) {
    logger.showLog();
    show();
    raise();
    activateWindow();
}

QString LogWindow::shownText() const { return view_->toPlainText(); }

}  // namespace korvane::desktop
