// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "kit/forms.h"

// The software usage window: the seven steps of an upgrade, with buttons that show the port and
// file pictures. Its OK button closes the pictures too and leads back to the help menu window.
class Form7 : public kit::Form<QWidget>
{
    Q_OBJECT
  public:
    Form7();

    // The after-sales telephone number; a fictitious one.
    static QString afterSalesNumber();

  private:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
};
