// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "kit/forms.h"

// The hardware set-up window: pictures of the unit, the cable and the adapter, and the steps of
// connecting them. Its OK button leads back to the help menu window.
class Form5 : public kit::Form<QWidget>
{
    Q_OBJECT
  public:
    Form5();

  private:
    void Command1_Click();
};
