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

// A run's figures are there from its first record on: the files it plans to destroy, or the
// free space of a volume it fills, or a step that has begun.
bool runUnderWay(const ProgressFigures& f) {
    return !f.ended && (f.step != RunStep::None || f.filesTotal > 0 || f.toOverwrite > 0);
}

}  // namespace

ProgressView::ProgressView(QWidget* parent) : QWidget(parent) {
    heading_ = new QLabel(tr("Progress"), this);
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);

    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);  // it shows file names
    // A long name must not widen the window: the label takes the width it is given and elides.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label_->setMinimumHeight(label_->fontMetrics().height());

    bar_ = new QProgressBar(this);
    bar_->setRange(0, kBarSteps);
    bar_->setValue(0);
    bar_->setTextVisible(false);

    percent_ = valueLabel(QStringLiteral("00.00%"), this);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    percent_->setMinimumWidth(percent_->fontMetrics().horizontalAdvance(QStringLiteral("100.00%")));
    files_ = valueLabel(QString(), this);
    data_ = valueLabel(QString(), this);
    overwritten_ = valueLabel(QString(), this);
    rate_ = caption(QString(), this);
    // Room for the widest figures a run shows, so that the window's smallest size keeps every
    // one of them whole instead of clipping it when a run starts.
    const auto roomFor = [](QLabel* label, const QString& widest) {
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(widest));
    };
    roomFor(files_, filesText(9999999, 9999999));
    // Three figures and a unit: the widest is a count of bytes just short of a KiB.
    roomFor(data_, readableBytes(1023));
    roomFor(overwritten_, ofText(1023, 1023));
    roomFor(rate_,
            speedText(999.0 * 1024 * 1024) + QStringLiteral(" \u2013 ") + timeLeftText(3600 * 23 + 59 * 60));
    clock_.start();

    yesToAll_ = new QCheckBox(tr("Yes to all"), this);
    yesToAll_->setToolTip(tr("Answer Yes to every confirmation of the runs under way"));
    connect(yesToAll_, &QCheckBox::clicked, this, &ProgressView::yesToAllClicked);

    cancel_ = new QPushButton(tr("Cancel Free Space Shredding"), this);
    cancel_->setEnabled(false);  // only while a volume's free space is being filled
    connect(cancel_, &QPushButton::clicked, this, &ProgressView::cancelFreespaceClicked);

    auto* labelRow = new QHBoxLayout;
    labelRow->addWidget(heading_);
    labelRow->addSpacing(8);
    labelRow->addWidget(label_, 1);

    auto* barRow = new QHBoxLayout;
    barRow->addWidget(bar_, 1);
    barRow->addWidget(percent_);

    // The figures on a row of their own and the controls on the next: neither may push the
    // other out of sight in a narrow window.
    auto* figures = new QHBoxLayout;
    figures->addWidget(caption(tr("Files:"), this));
    figures->addWidget(files_);
    figures->addSpacing(18);
    figures->addWidget(caption(tr("Data:"), this));
    figures->addWidget(data_);
    figures->addSpacing(18);
    figures->addWidget(caption(tr("Overwritten:"), this));
    figures->addWidget(overwritten_);
    figures->addStretch(1);

    auto* controls = new QHBoxLayout;
    controls->addWidget(rate_, 1);
    controls->addWidget(yesToAll_);
    controls->addSpacing(12);
    controls->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(labelRow);
    layout->addLayout(barRow);
    layout->addLayout(figures);
    layout->addLayout(controls);
    showIdle();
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

void ProgressView::showIdle() {
    bar_->setRange(0, kBarSteps);
    bar_->setValue(0);
    percent_->setText(percentText(0));
    files_->setText(QStringLiteral("\u2013"));
    data_->setText(QStringLiteral("\u2013"));
    data_->setToolTip(QString());
    overwritten_->setText(QStringLiteral("\u2013"));
    overwritten_->setToolTip(QString());
    heading_->setText(stepText(RunStep::None, false));
    runItem_.clear();
    progressRate_.reset();
    rate_->clear();
    showElidedLabel();
}

// The engine's own counters run ahead of their total by design; what is shown is the run's
// figures (RunProgress): planned before the first item, so they never climb, and a bar that
// reaches its end only with the run.
void ProgressView::showFields(const DisplayFields& fields) {
    const ProgressFigures& f = fields.figures;
    if (!runUnderWay(f)) {
        showIdle();
        return;
    }
    const bool measuring = f.step == RunStep::Measuring;
    if (measuring) {
        bar_->setRange(0, 0);  // the busy animation: nothing is known yet
    } else {
        bar_->setRange(0, kBarSteps);
        bar_->setValue(static_cast<int>(std::floor(std::clamp(f.fraction, 0.0, 1.0) * kBarSteps)));
    }
    percent_->setText(percentText(f.fraction));
    // A fill or a journal's turn has no files of the user's.
    files_->setText(f.filesTotal > 0 ? filesText(f.filesDone, f.filesTotal) : QStringLiteral("\u2013"));
    data_->setText(readableBytes(f.data));
    data_->setToolTip(exactBytes(f.data));
    overwritten_->setText(ofText(f.overwritten, f.toOverwrite));
    overwritten_->setToolTip(exactBytes(f.overwritten) + QStringLiteral(" / ") + exactBytes(f.toOverwrite));
    heading_->setText(stepText(f.step, !f.file.empty()));
    // The file being overwritten, as the user named it; between files the item as chosen.
    runItem_ = QString::fromStdString(f.file.empty() ? f.item : f.file);
    showElidedLabel();

    progressRate_.sample(static_cast<double>(clock_.nsecsElapsed()) / 1e9, f.overwritten);
    QString rate;
    if (const auto speed = progressRate_.bytesPerSecond()) rate = speedText(*speed);
    if (f.secondsLeft) {
        if (!rate.isEmpty()) rate += QStringLiteral(" \u2013 ");
        rate += timeLeftText(static_cast<double>(*f.secondsLeft));
    }
    rate_->setText(rate);
}

void ProgressView::setActivity(const Activity& activity) {
    labelText_ = QString::fromStdString(activityText(activity));
    showElidedLabel();
}

void ProgressView::setYesToAll(bool checked) { yesToAll_->setChecked(checked); }

void ProgressView::setCancelFreespaceEnabled(bool enabled) { cancel_->setEnabled(enabled); }

void ProgressView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    showElidedLabel();
}

QString ProgressView::shownLabel() const { return runItem_.isEmpty() ? labelText_ : runItem_; }

void ProgressView::showElidedLabel() {
    const QString text = shownLabel();
    label_->setToolTip(text);
    label_->setText(label_->fontMetrics().elidedText(text, Qt::ElideMiddle, label_->width()));
}

}  // namespace korvane::desktop
