// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/processend.h"
#include "base/textout.h"
#include "desk/endings.h"
#include "desk/interruptwatch.h"
#include "kit/appsetup.h"
#include "station/stationoptions.h"
#include "station/stationwindow.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace
{
// --help, --version and a bad option answer on the terminal without a window system.
bool needsNoWindow(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    station::StationOptions options;
    QString message;
    return station::parseStationArguments(arguments, options, message) != station::StationAction::Run;
}
int run(int argc, char *argv[])
{
    std::unique_ptr<QCoreApplication> app;
    if (needsNoWindow(argc, argv)) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        auto gui = std::make_unique<QApplication>(argc, argv);
        kit::setupApplication(*gui);
        app = std::move(gui);
    }
    QCoreApplication::setApplicationName(QStringLiteral("tqm5150-station"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TQM_VERSION));

    station::StationOptions options;
    QString message;
    switch (station::parseStationArguments(QCoreApplication::arguments(), options, message)) {
    case station::StationAction::Help:
    case station::StationAction::Version:
        base::writeText(stdout, message + QLatin1Char('\n'));
        return tqm::desk::Success;
    case station::StationAction::Error:
        base::writeText(stderr, message + QStringLiteral("\n사용법은 tqm5150-station --help를 보십시오.\n"));
        return tqm::desk::UsageOrMap;
    case station::StationAction::Run:
        break;
    }

    station::StationWindow window;
    // A shortcut that names its ports means those: the ports remembered from last time give way.
    if (!options.ports.isEmpty())
        window.tickOnly(options.ports);
    if (!options.map.isEmpty())
        window.loadMap(options.map);
    window.show();
    // Ctrl+C in the terminal that started it, SIGTERM or SIGHUP (a logout): every port ends at once,
    // each unit on the line recorded as interrupted, without the question the stop button asks.
    tqm::desk::InterruptWatch watch;
    QObject::connect(&watch, &tqm::desk::InterruptWatch::interrupted, &window, [&window] {
        if (window.running())
            window.stop(false);
        QCoreApplication::exit(tqm::desk::Interrupted);
    });
    if (options.start)
        QTimer::singleShot(0, &window, [&window] { window.start(); });
    return QCoreApplication::exec();
}
} // namespace

int main(int argc, char *argv[])
{
    return base::endProcess(run(argc, argv));
}
