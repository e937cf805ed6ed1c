// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "kit/forms.h"

#include <QRect>
#include <QSize>
#include <QString>

namespace guide
{

// What tells one picture window from another; positions and sizes in design twips.
struct PictureWindowDesign {
    QString title;
    QSize size;
    QString picture; // the screenshot's resource, placed at (120, 120)
    QString shows;   // what a screen reader says of it
    QSize pictureSize;
    QRect button; // the OK button
};

// A picture window of the software usage window: a screenshot of the step it illustrates
// (`Image1`) and an OK button (`Command1`) whose handler each window has of its own.
class PictureWindow : public kit::Form<QWidget>
{
  protected:
    explicit PictureWindow(const PictureWindowDesign &design);

    virtual void Command1_Click() = 0;
};

} // namespace guide
