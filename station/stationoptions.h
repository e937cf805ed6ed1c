// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

namespace station
{

// tqm5150-station [--port NAME]... [--start] [MAP]: what a desk's shortcut opens with.
struct StationOptions {
    QStringList ports;
    bool start = false;
    QString map;
};

enum class StationAction { Run, Help, Version, Error };

// `arguments` with the program's name first. Fills `options`, or `message` with the help, the
// version or what was wrong.
StationAction parseStationArguments(const QStringList &arguments, StationOptions &options, QString &message);

} // namespace station
