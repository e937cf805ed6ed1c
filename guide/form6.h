// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "kit/forms.h"

// The help menu window of the installation helper: product text, the maker's web address and the
// two guides (hardware set-up, software usage). Shown by the main window's menu item `setting`.
class Form6 : public kit::Form<QWidget>
{
    Q_OBJECT
  public:
    Form6();

    // The maker's web address, shown as plain text; a fictitious one.
    static QString webAddress();

  private:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
};
