// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPixmap>
#include <QProgressBar>

namespace kit
{

// A progress bar that moves only when its value does, and repaints cheaply. The Windows style lets
// a light run along a bar that is neither empty nor full, on an animation timer of 60 ticks a
// second that repaints it for the whole of a transfer (under Wine each tick a thread's wake and a
// round trip to its server); and it draws the bar's parts through the system's theme each time,
// into buffers of its own (under Wine most of a repaint's cost). Here the empty bar and the full
// one are drawn once for each size and look, and a repaint shows the full one up to the value.
class SteadyProgressBar : public QProgressBar
{
  public:
    using QProgressBar::QProgressBar;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    QPixmap m_empty; // the groove, as the style draws it
    QPixmap m_full;  // the contents of a full bar
    QString m_drawnFor;
};

} // namespace kit
