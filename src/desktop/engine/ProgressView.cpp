// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/engine/ProgressView.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace korvane::desktop {
namespace {

QLabel* valueLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Byte counts are easier to compare in figures of one width.
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return label;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

}  // namespace

ProgressView::ProgressView(QWidget* parent) : QWidget(parent) {
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);  // it shows file names
    // A long name must not widen the window: the label takes the width it is given and elides.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label_->setMinimumHeight(label_->fontMetrics().height());

    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);

    percent_ = valueLabel(QStringLiteral("00.00%"), this);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    percent_->setMinimumWidth(percent_->fontMetrics().horizontalAdvance(QStringLiteral("100.00%")));
    total_ = valueLabel(readableBytes(0), this);
    done_ = valueLabel(readableBytes(0), this);
    rate_ = caption(QString(), this);
    clock_.start();

    yesToAll_ = new QCheckBox(tr("Yes to all"), this);
    yesToAll_->setToolTip(tr("Answer Yes to every confirmation of the runs under way"));
    connect(yesToAll_, &QCheckBox::clicked, this, &ProgressView::yesToAllClicked);

    cancel_ = new QPushButton(tr("Cancel Free Space Shredding"), this);
    cancel_->setEnabled(false);  // only while a volume's free space is being filled
    connect(cancel_, &QPushButton::clicked, this, &ProgressView::cancelFreespaceClicked);

    auto* barRow = new QHBoxLayout;
    barRow->addWidget(bar_, 1);
    barRow->addWidget(percent_);

    auto* figures = new QHBoxLayout;
    figures->addWidget(caption(tr("Total:"), this));
    figures->addWidget(total_);
    figures->addSpacing(18);
    figures->addWidget(caption(tr("Done:"), this));
    figures->addWidget(done_);
    figures->addSpacing(18);
    figures->addWidget(rate_);
    figures->addStretch(1);
    figures->addWidget(yesToAll_);
    figures->addSpacing(12);
    figures->addWidget(cancel_);

    auto* heading = new QLabel(tr("Progress"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* labelRow = new QHBoxLayout;
    labelRow->addWidget(heading);
    labelRow->addSpacing(8);
    labelRow->addWidget(label_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(labelRow);
    layout->addLayout(barRow);
    layout->addLayout(figures);
}

void ProgressView::setFields(const DisplayFields& fields) {
    {
        // A state the engine posted after a record supersedes it: a record still in the mailbox
        // must not be drawn over the end of a run.
        std::lock_guard lock(mailboxMutex_);
        mailbox_.reset();
    }
    showFields(fields);
}

void ProgressView::takeProgress(const DisplayFields& fields, MainThread&) {
    bool wake = false;
    {
        std::lock_guard lock(mailboxMutex_);
        wake = !mailbox_.has_value();
        mailbox_ = fields;
    }
    // One wake-up while records pile up; each newer record replaces the one waiting.
    if (wake) QMetaObject::invokeMethod(this, &ProgressView::drainMailbox, Qt::QueuedConnection);
}

void ProgressView::drainMailbox() {
    std::optional<DisplayFields> fields;
    {
        std::lock_guard lock(mailboxMutex_);
        fields.swap(mailbox_);
    }
    if (fields) showFields(*fields);
}

void ProgressView::showFields(const DisplayFields& fields) {
    if (fields.indeterminate) {
        bar_->setRange(0, 0);  // the busy animation
    } else {
        bar_->setRange(0, 100);
        bar_->setValue(static_cast<int>(std::lround(std::clamp(fields.bar, 0.0, 100.0))));
    }
    percent_->setText(QString::fromStdString(fields.percent));
    total_->setText(readableBytes(fields.totalBytes));
    total_->setToolTip(exactBytes(fields.totalBytes));
    done_->setText(readableBytes(fields.doneBytes));
    done_->setToolTip(exactBytes(fields.doneBytes));

    // The busy, idle and end states show zeros: the measurement starts again after them.
    if (fields.doneBytes == 0 && fields.totalBytes == 0) {
        progressRate_.reset();
        rate_->clear();
        return;
    }
    progressRate_.sample(static_cast<double>(clock_.nsecsElapsed()) / 1e9, fields.doneBytes);
    QString rate;
    if (const auto speed = progressRate_.bytesPerSecond()) {
        rate = speedText(*speed);
        if (const auto left = progressRate_.secondsLeft(fields.doneBytes, fields.totalBytes))
            rate += QStringLiteral(" \u2013 ") + timeLeftText(*left);
    }
    rate_->setText(rate);
}

void ProgressView::setActivity(const Activity& activity) {
    labelText_ = QString::fromStdString(activityText(activity));
    label_->setToolTip(labelText_);
    showElidedLabel();
}

void ProgressView::setYesToAll(bool checked) { yesToAll_->setChecked(checked); }

void ProgressView::setCancelFreespaceEnabled(bool enabled) { cancel_->setEnabled(enabled); }

void ProgressView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    showElidedLabel();
}

void ProgressView::showElidedLabel() {
    label_->setText(label_->fontMetrics().elidedText(labelText_, Qt::ElideMiddle, label_->width()));
}

}  // namespace korvane::desktop
