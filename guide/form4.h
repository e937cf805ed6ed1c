// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "kit/forms.h"

// The version window: the maker's wordmark, the receiver model and the program version, in a
// small fixed dialog without a taskbar button. Shown by the main window's menu item `a_c`.
class Form4 : public kit::Form<QWidget>
{
    Q_OBJECT
  public:
    Form4();

  private:
    void Command1_Click();
};
