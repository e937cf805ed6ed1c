// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kit/steadyprogressbar.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>

namespace kit
{

void SteadyProgressBar::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    const qint64 range = qint64(option.maximum) - option.minimum;
    const qint64 done = qint64(option.progress) - option.minimum;
    if (range <= 0 || done <= 0 || done >= range || !(option.state & QStyle::State_Horizontal)) {
        painter.drawControl(QStyle::CE_ProgressBar, option); // nothing for the style to animate
        return;
    }
    // The style animates a bar that is neither empty nor full: the full bar is drawn instead, cut
    // off where the value ends, as the style's parts of a bar are drawn in turn.
    painter.drawControl(QStyle::CE_ProgressBarGroove, option);
    QStyleOptionProgressBar full = option;
    full.progress = option.maximum;
    full.rect = style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
    QRect shown = full.rect;
    const int width = int(qint64(shown.width()) * done / range);
    if (option.invertedAppearance != (layoutDirection() == Qt::RightToLeft))
        shown.setLeft(shown.right() + 1 - width);
    else
        shown.setWidth(width);
    painter.save();
    painter.setClipRect(shown);
    painter.drawControl(QStyle::CE_ProgressBarContents, full);
    painter.restore();
    if (option.textVisible) {
        option.rect = style()->subElementRect(QStyle::SE_ProgressBarLabel, &option, this);
        painter.drawControl(QStyle::CE_ProgressBarLabel, option);
    }
}

} // namespace kit
