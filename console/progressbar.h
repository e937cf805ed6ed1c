// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "kit/steadyprogressbar.h"

// A horizontal progress bar whose minimum, maximum and position are single-precision values.
// QProgressBar counts in ints and turns an empty range into a busy animation; a range whose
// maximum is not above its minimum (a map of fewer than two lines) is shown instead as empty
// until the position reaches the maximum, then full. It moves only when its position does.
class ProgressBar : public kit::SteadyProgressBar
{
  public:
    explicit ProgressBar(QWidget *parent = nullptr);

    float Min() const { return m_min; }
    float Max() const { return m_max; }
    float Value() const { return m_value; }
    void setMin(float value);
    void setMax(float value);
    void setValue(float value);

  private:
    void apply();

    float m_min = 0;
    float m_max = 100;
    float m_value = 0;
};
