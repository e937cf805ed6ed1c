// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/portchoice.h"
#include "desk/portjob.h"

#include <QCommandLineParser>
#include <QDate>
#include <QString>
#include <QStringList>

namespace sender
{

// What one run of tqm5150-send does; exactly one per run.
enum class Mode {
    Upgrade,   // send the map to every port given (the default)
    Check,     // --check: the map check only
    DryRun,    // --dry-run: the frames, without a port
    ListPorts, // --list-ports: where COM1..COM4 lead
    History,   // --history: the record of earlier upgrades
};

// One port as given on the command line.
using tqm::desk::PortChoice;

struct SenderOptions {
    Mode mode = Mode::Upgrade;
    QString mapFile;
    QList<PortChoice> ports = {PortChoice{QStringLiteral("COM1"), 1}}; // in the order given
    // How each port works through its receivers (--wait, --repeat, --quiet); the rest of it, which
    // program records and how often it reports, the run sets.
    tqm::desk::SessionSettings session;
    bool json = false;
    QString wireFile;
    bool force = false;
    // --history
    bool csv = false;
    QDate since;
    QString historyMap;
};

// The command line of tqm5150-send.
class SenderCommandLine
{
  public:
    enum class Action { Run, Help, Version, Error };

    SenderCommandLine();

    // `arguments` includes the program name first, as QCoreApplication::arguments() gives it.
    Action parse(const QStringList &arguments);
    const SenderOptions &options() const { return m_options; }
    // What was wrong, for Action::Error.
    QString error() const { return m_error; }
    // Every option, examples and the exit codes.
    QString helpText() const;

  private:
    bool parseModeAndConflicts();
    bool parseValues();

    QCommandLineParser m_parser;
    SenderOptions m_options;
    QString m_error;
};

} // namespace sender
