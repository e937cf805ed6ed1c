// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QProgressBar>

namespace kit
{

// A progress bar that moves only when its value does. The Windows style lets a light run along a
// bar that is neither empty nor full, on an animation timer of 60 ticks a second that repaints it
// for the whole of a transfer (under Wine each tick a thread's wake and a round trip to its
// server); the bar shows how far it got and nothing else.
class SteadyProgressBar : public QProgressBar
{
  public:
    using QProgressBar::QProgressBar;

  protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kit
