// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kit/steadyprogressbar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QStylePainter>
#include <algorithm>

namespace kit
{

namespace
{
// One of the bar's parts as the style draws it, on a transparent picture of the bar's size.
template <class Draw> QPixmap drawn(const QWidget *widget, Draw draw)
{
    // The picture is made in device pixels: a 200x20 bar at ratio 1.5 gets a 300x30 pixmap. Its
    // ratio lets the style paint in widget coordinates. The transparent fill keeps the style's
    // rounded edges.
    const qreal ratio = widget->devicePixelRatioF();
    QPixmap picture(widget->size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    draw(painter);
    return picture;
}
} // namespace

void SteadyProgressBar::paintEvent(QPaintEvent *)
{
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    // Vertical bars and bars with an empty or reversed range are left to the style as they are.
    // This also keeps the division below from dividing by zero.
    if (!(option.state & QStyle::State_Horizontal) || option.maximum <= option.minimum) {
        QStylePainter painter(this);
        painter.drawControl(QStyle::CE_ProgressBar, option);
        return;
    }
    // Everything the parts' look depends on but the value.
    const QString look = QStringLiteral("%1 %2x%3 %4 %5 %6")
                             .arg(style()->name())
                             .arg(width())
                             .arg(height())
                             .arg(devicePixelRatioF())
                             .arg(int(option.state & (QStyle::State_Enabled | QStyle::State_Active)))
                             .arg(palette().cacheKey());
    const QRect contents = style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
    // Both pictures are redrawn only when the size, style, scale, enabled or active state, or
    // palette changes; a change of value reuses them.
    if (look != m_drawnFor) {
        m_drawnFor = look;
        m_empty = drawn(this, [&](QPainter &p) {
            style()->drawControl(QStyle::CE_ProgressBarGroove, &option, &p, this);
        });
        // A full bar is not animated: nothing runs along it.
        QStyleOptionProgressBar full = option;
        // Drawn at the maximum so the style fills the whole contents rectangle with its chunk.
        full.progress = option.maximum;
        full.rect = contents;
        m_full = drawn(this, [&](QPainter &p) {
            style()->drawControl(QStyle::CE_ProgressBarContents, &full, &p, this);
        });
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_empty);
    // The width is taken in 64 bits, so a range such as INT_MIN..INT_MAX does not overflow. The
    // value is clamped into 0..range.
    const qint64 range = qint64(option.maximum) - option.minimum;
    const qint64 done = std::clamp<qint64>(qint64(option.progress) - option.minimum, 0, range);
    // For contents 200 wide, range 0..100 and value 37, this gives 200*37/100 = 74 pixels.
    const int shown = int(qint64(contents.width()) * done / range);
    if (shown > 0) {
        QRect part = contents;
        // The bar fills from the right when exactly one of inverted and right-to-left holds; with
        // both set, it fills from the left. For contents at x 2..201 and 74 shown, the part starts
        // at 128.
        if (option.invertedAppearance != (layoutDirection() == Qt::RightToLeft))
            part.setLeft(contents.right() + 1 - shown);
        else
            part.setWidth(shown);
        // The clip lets only the filled part of the full picture cover the groove.
        painter.setClipRect(part);
        painter.drawPixmap(0, 0, m_full);
        painter.setClipping(false);
    }
    // The label changes with the value, so it is drawn each time and not cached.
    if (option.textVisible) {
        option.rect = style()->subElementRect(QStyle::SE_ProgressBarLabel, &option, this);
        style()->drawControl(QStyle::CE_ProgressBarLabel, &option, &painter, this);
    }
}

} // namespace kit
