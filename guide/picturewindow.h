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
// (`Image1`) and an OK button (`Command1`) that closes the window and shows the usage window again.
class PictureWindow : public kit::Form<QWidget>
{
  protected:
    // `unload` closes the window by its class (kit::Unload<Form8>).
    PictureWindow(const PictureWindowDesign &design, void (*unload)());

  private:
    void Command1_Click();

    void (*const m_unload)();
};

} // namespace guide
