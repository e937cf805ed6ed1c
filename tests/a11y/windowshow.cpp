// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Shows the program's windows one at a time for a screen-reader check that runs in another process
// (check_names.py reads them back through the accessibility bus). Reads a window's class name a
// line on standard input, closes every window, shows that one and answers "shown NAME" once it is
// on the screen; "quit" or the end of input ends it.

#include "console/form1.h"
#include "console/form2.h"
#include "console/form3.h"
#include "kit/appsetup.h"
#include "station/stationwindow.h"
#include "tests/guide/guidewindows.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTest>
#include <cstdio>
#include <unistd.h>

namespace
{

// The station is no single-instance form: one window, made on demand and closed with the others.
QPointer<station::StationWindow> &stationWindow()
{
    static QPointer<station::StationWindow> window;
    return window;
}

void unloadAll()
{
    if (stationWindow())
        delete stationWindow().data();
    kit::Unload<Form2>();
    kit::Unload<Form3>();
    kit::Unload<Form1>();
    // The guidance windows; unloaded windows are deleted by the event loop, which runs so that they
    // leave the tree.
    guidetest::closeAll();
}

QWidget *show(const QString &name)
{
    if (name == QLatin1String("Form1")) {
        Form1 *f = kit::Show<Form1>();
        f->Comm_Status(); // the status row as the first refresh leaves it
        return f;
    }
    if (name == QLatin1String("Form2"))
        return kit::Show<Form2>(); // without the main window no port is opened
    if (name == QLatin1String("Form3"))
        return kit::Show<Form3>();
    if (guidetest::allWindows.contains(name))
        return guidetest::show(name);
    if (name == QLatin1String("Station")) {
        stationWindow() = new station::StationWindow;
        stationWindow()->show();
        return stationWindow();
    }
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kit::setupApplication(app);
    QApplication::setQuitOnLastWindowClosed(false);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[128];
        if (!std::fgets(line, sizeof line, stdin)) {
            QCoreApplication::quit();
            return;
        }
        const QString name = QString::fromLatin1(line).trimmed();
        if (name == QLatin1String("quit")) {
            QCoreApplication::quit();
            return;
        }
        unloadAll();
        QWidget *window = show(name);
        if (!window) {
            std::printf("unknown %s\n", qPrintable(name));
        } else {
            const bool exposed = QTest::qWaitForWindowExposed(window, 10000);
            std::printf("%s %s\n", exposed ? "shown" : "hidden", qPrintable(name));
        }
        std::fflush(stdout);
    });
    return QApplication::exec();
}
