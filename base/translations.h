// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QCoreApplication;

namespace base
{

// Qt's own words in Korean, as the programs' messages are: standard buttons and dialogs, the
// command-line help's headings, the serial port's system errors. A build with a static Qt carries
// them inside; others read Qt's translations folder. Call once, right after the application is made.
void installQtTranslations(QCoreApplication &app);

} // namespace base
