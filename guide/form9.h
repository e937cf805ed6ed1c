// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "guide/picturewindow.h"

// The file picture window: a screenshot of the file-open dialog in front of the main window. Its
// OK button leads back to the software usage window.
class Form9 : public guide::PictureWindow
{
    Q_OBJECT
  public:
    Form9();
};
