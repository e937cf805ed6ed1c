// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "kit/forms.h"

#include <QWidget>
#include <array>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The port selection window: picking Com1..Com4 closes the open port and opens the picked one
// at once. The port stays open after the window closes.
class Form2 : public kit::Form<QWidget>
{
  public:
    Form2();

    void Form_Load() override;
    void Option5_Click(int index);
    void Command1_Click();

    QGroupBox *Frame5 = nullptr;
    std::array<QRadioButton *, 4> Option5{};
    QLabel *Label1 = nullptr;
    QPushButton *Command1 = nullptr;

  private:
    QButtonGroup *m_options = nullptr;
};
