// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QApplication;

namespace kit
{

// Fonts, translations, the default font and the screen-reader roles that every window of the
// program expects.
// Call once, right after the QApplication is made.
void setupApplication(QApplication &app);

} // namespace kit
