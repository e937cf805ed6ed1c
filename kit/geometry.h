// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFont>
#include <QRect>
#include <QString>

namespace kit
{

// Window designs are measured in twips; 15 twips make one pixel at 96 dpi. Qt's high-DPI
// scaling takes the pixels on to larger screens.
constexpr int tw(int twips)
{
    return (twips + 7) / 15;
}
inline QRect twRect(int left, int top, int width, int height)
{
    return QRect(tw(left), tw(top), tw(width), tw(height));
}

// A font by its design name ("굴림", "굴림체", "MS Sans Serif"); the substitutions installed at
// start-up map the names to fonts this machine has.
inline QFont designFont(const QString &family, qreal points, bool bold = false)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

} // namespace kit
