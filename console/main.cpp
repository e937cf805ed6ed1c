// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/processend.h"
#include "console/form1.h"
#include "console/settingsproblems.h"
#include "desk/endings.h"
#include "desk/interruptwatch.h"
#include "kit/appsetup.h"

#include <QApplication>

namespace
{
int run(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kit::setupApplication(app);
    writePortSettingsProblemsBesideHistory();
    kit::Show<Form1>();
    // Ctrl+C in the terminal that started it, SIGTERM or SIGHUP (a logout) end a transfer at once and
    // record it as interrupted, as closing the window does.
    tqm::desk::InterruptWatch watch;
    QObject::connect(&watch, &tqm::desk::InterruptWatch::interrupted, &app, [] {
        if (Form1 *form = kit::Loaded<Form1>())
            form->interrupt();
        QCoreApplication::exit(tqm::desk::Interrupted);
    });
    return app.exec();
}
} // namespace

int main(int argc, char *argv[])
{
    return base::endProcess(run(argc, argv));
}
