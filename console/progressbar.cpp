// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "console/progressbar.h"

#include <algorithm>
#include <cmath>

ProgressBar::ProgressBar(QWidget *parent) : kit::SteadyProgressBar(parent)
{
    setOrientation(Qt::Horizontal);
    setTextVisible(false);
    apply();
}

void ProgressBar::setMin(float value)
{
    m_min = value;
    apply();
}

void ProgressBar::setMax(float value)
{
    m_max = value;
    apply();
}

void ProgressBar::setValue(float value)
{
    m_value = value;
    apply();
}

// The float bounds become QProgressBar ints. For example, min 0, max 2.6 and value 3 give range
// 0..3 and value 3, since 3 is clamped to 2.6 and then rounded.
void ProgressBar::apply()
{
    if (m_max > m_min) {
        QProgressBar::setRange(int(std::lround(m_min)), int(std::lround(m_max)));
        QProgressBar::setValue(int(std::lround(std::clamp(m_value, m_min, m_max))));
    } else {
        // A flat or inverted range becomes 0..1 to avoid the busy animation. For example, min 0,
        // max 0 and value 0 shows full.
        QProgressBar::setRange(0, 1);
        QProgressBar::setValue(m_value >= m_max ? 1 : 0);
    }
}
