// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "kit/pushbutton.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace kit
{
class Picture;
}

// Building blocks shared by the guidance windows and the version window. Positions and sizes are
// design twips; names are the design names ("Label2_3" for item 3 of the group Label2).
namespace guide
{

// Colours of the guidance texts.
inline const QColor Navy(0, 0, 128);
inline const QColor DarkBlue(0, 0, 192);
inline const QColor Red(255, 0, 0);
inline const QColor LightBlue(128, 128, 255);
inline const QColor LightGrey(192, 192, 192);

// The window's default font (the application font) at 9 points.
QFont defaultFont();

// A single-line label sized to fit its text at the design position. An invalid colour keeps the
// standard text colour.
QLabel *addLabel(QWidget *parent, const char *name, const QString &text, int left, int top, const QFont &font,
                 const QColor &color = QColor());

kit::PushButton *addButton(QWidget *parent, const char *name, const QString &caption, int left, int top,
                           int width, int height, const QFont &font);

// A picture stretched to fill its box. `shows` is what a screen reader says of it: what it shows.
kit::Picture *addPicture(QWidget *parent, const char *name, const QString &resource, int left, int top,
                         int width, int height, const QString &shows);

// Paints a window's client area in a colour of its own.
void setBackground(QWidget *window, const QColor &color);

// Gives a top-level window no taskbar button (Windows, X11 window managers). Call before the
// first show.
void keepOffTaskbar(QWidget *window);

} // namespace guide
