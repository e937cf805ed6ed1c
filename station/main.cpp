// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "appsetup.h"
#include "stationoptions.h"
#include "stationwindow.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kit::setupApplication(app);
    QApplication::setApplicationName(QStringLiteral("tqm5150-station"));
    QApplication::setApplicationVersion(QStringLiteral(TQM_VERSION));

    station::StationOptions options;
    QString message;
    switch (station::parseStationArguments(QApplication::arguments(), options, message)) {
    case station::StationAction::Help:
    case station::StationAction::Version:
        std::fputs(qPrintable(message + QLatin1Char('\n')), stdout);
        return 0;
    case station::StationAction::Error:
        std::fputs(qPrintable(message + QStringLiteral("\n사용법은 tqm5150-station --help를 보십시오.\n")),
                   stderr);
        return 2;
    case station::StationAction::Run:
        break;
    }

    station::StationWindow window;
    for (const QString &port : options.ports)
        window.tickPort(port);
    if (!options.map.isEmpty())
        window.loadMap(options.map);
    window.show();
    if (options.start)
        QTimer::singleShot(0, &window, [&window] { window.start(); });
    return app.exec();
}
