// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "station/fittext.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace station
{

namespace
{
constexpr double kLineSpacing = 1.15; // a line's height in letter heights
constexpr int kReference = 100;       // measured at this pixel size, then scaled
} // namespace

// The Ignored size policy lets the layout give the widget any size at all; the letters then grow
// or shrink to fill whatever box it gets, instead of the widget asking for room.
FitText::FitText(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void FitText::setText(const QString &text, const QString &sizing)
{
    // An empty sizing text means the text sizes itself. Only a changed sizing text drops the
    // cached fit, so "전송 중 9%" becoming "전송 중 100%" under one sizing text repaints at the same
    // letter size.
    const QString by = sizing.isEmpty() ? text : sizing;
    if (text == m_text && by == m_sizing)
        return;
    if (by != m_sizing)
        m_fitValid = false;
    m_text = text;
    m_sizing = by;
    update();
}

void FitText::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void FitText::setMaxShare(double share)
{
    if (share == m_maxShare)
        return;
    m_maxShare = share;
    // The fit depends on the share, the pixel cap, the box and the sizing text, so each setter
    // that changes one of them drops the cache.
    m_fitValid = false;
    update();
}

void FitText::setMaxPixels(int pixels)
{
    if (pixels == m_maxPixels)
        return;
    m_maxPixels = pixels;
    m_fitValid = false;
    update();
}

QSize FitText::sizeHint() const
{
    return {fontMetrics().averageCharWidth() * 10, fontMetrics().height() * 2};
}

QSize FitText::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()};
}

void FitText::resizeEvent(QResizeEvent *)
{
    // The next paint finds the size again for the new box.
    m_fitValid = false;
}

// A break position outside the text gives one line. Otherwise the character at breakAt, the blank,
// is dropped: "전송 중" with breakAt 2 gives "전송" and "중".
QStringList FitText::lines(const QString &text, int breakAt)
{
    if (breakAt < 0 || breakAt >= text.size())
        return {text};
    return {text.left(breakAt), text.mid(breakAt + 1)};
}

FitText::Fit FitText::fit(const QString &text) const
{
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(kReference);
    const QFontMetricsF fm(f);
    // The 4 pixels are the 2-pixel margins on each side that paintEvent draws within; at least 1
    // keeps the divisions below from going by zero or a negative width.
    const double w = std::max(1, width() - 4), h = std::max(1, height());
    const double maxLetters =
        m_maxPixels > 0 ? std::min(h * m_maxShare, double(m_maxPixels)) : h * m_maxShare;
    const auto size = [&](const QStringList &ls) {
        double widest = 1;
        for (const QString &l : ls)
            widest = std::max(widest, fm.horizontalAdvance(l));
        const double byWidth = w / widest * kReference;
        const double byHeight = h / (ls.size() * kLineSpacing);
        return std::min({byWidth, byHeight, maxLetters});
    };
    Fit best{int(size(lines(text, -1))), -1};
    // The blank nearest the middle: two lines, if they read larger.
    int breakAt = -1;
    for (int i = 0; i < text.size(); ++i) {
        // The strict comparison keeps the earlier blank when two are equally near the middle.
        if (text.at(i) == QLatin1Char(' ') &&
            (breakAt < 0 || std::abs(i - text.size() / 2) < std::abs(breakAt - text.size() / 2)))
            breakAt = i;
    }
    // A blank at position 0 would leave the first line empty, so it is never used as a break.
    if (breakAt > 0) {
        const int two = int(size(lines(text, breakAt)));
        // Two lines win only when their letters come out more than 15% larger than on one line.
        if (two > best.pixels * 1.15)
            best = {two, breakAt};
    }
    // Never below 8 px, however small the box.
    best.pixels = std::max(best.pixels, 8);
    return best;
}

int FitText::pixelSize() const
{
    if (!m_fitValid) {
        // The fit is found for the sizing text, not for the text shown.
        m_fit = fit(m_sizing);
        m_fitValid = true;
    }
    return m_fit.pixels;
}

void FitText::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    const int pixels = pixelSize();
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(pixels);
    p.setFont(f);
    p.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    // The text breaks where its sizing text breaks: at the blank nearest the same place.
    int breakAt = -1;
    // The break found for the sizing text is carried over to the shown text as the blank nearest
    // that position; when the sizing text is not broken, the shown text is not broken either.
    if (m_fit.breakAt > 0) {
        for (int i = 0; i < m_text.size(); ++i) {
            if (m_text.at(i) == QLatin1Char(' ') &&
                (breakAt < 0 || std::abs(i - m_fit.breakAt) < std::abs(breakAt - m_fit.breakAt)))
                breakAt = i;
        }
    }
    const QStringList ls = lines(m_text, breakAt);
    const QFontMetricsF fm(f);
    const double lineHeight = pixels * kLineSpacing;
    // The block of lines is centred vertically in the widget.
    double y = (height() - lineHeight * ls.size()) / 2;
    for (const QString &l : ls) {
        // Too wide after all (a text longer than its sizing text): squeezed, never cut.
        const double advance = fm.horizontalAdvance(l);
        const QRectF box(2, y, width() - 4, lineHeight);
        if (advance > box.width()) {
            p.save();
            p.translate(box.left(), 0);
            // The painter is scaled along x alone: the line is laid out at its full width starting
            // at the left margin, then narrowed to the box, with its height unchanged.
            p.scale(box.width() / advance, 1);
            p.drawText(QRectF(0, y, advance, lineHeight), Qt::AlignCenter, l);
            p.restore();
        } else {
            p.drawText(box, Qt::AlignCenter, l);
        }
        y += lineHeight;
    }
}

} // namespace station
