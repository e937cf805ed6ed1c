// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "guide/picturewindow.h"

// The port picture window: a screenshot of the main window with the port selection window in
// front. Its OK button leads back to the software usage window.
class Form8 : public guide::PictureWindow
{
    Q_OBJECT
  public:
    Form8();
};
