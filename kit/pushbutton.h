// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPushButton>

namespace kit
{

// A push button as on every desktop: Enter and Return press it while it has the focus, as Space
// does. It is never a default button, so Enter elsewhere in its window does not reach it.
class PushButton : public QPushButton
{
  public:
    explicit PushButton(const QString &caption, QWidget *parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    bool m_enterDown = false; // Enter went down on this button and has not come up yet
};

} // namespace kit
