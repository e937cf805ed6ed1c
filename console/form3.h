// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "console/progressbar.h"
#include "kit/forms.h"

#include <QWidget>

// The progress window shown while a map file goes to the receiver. It is application-modal:
// while a transfer runs no input reaches any window of the program (it is dropped, not queued),
// and its close box does nothing; the transfer unloads it when done.
class Form3 : public kit::Form<QWidget>
{
  public:
    Form3();

    void Form_Load() override;
    bool userMayClose() const override { return false; }

    ProgressBar *Bar1 = nullptr;
};
