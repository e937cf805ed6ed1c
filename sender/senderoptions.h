// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/portchoice.h"
#include "upgrade/receiverprotocol.h"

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
    int waitSeconds = 120;
    bool waitGiven = false;
    int startDelayMs = tqm::protocol::kStartDelayMs;
    bool json = false;
    QString wireFile;
    bool force = false;
    // --repeat: 0 = one receiver per port; -1 = one after another until Ctrl+C; N = N units a port.
    int repeat = 0;
    int quietSeconds = 3; // from the second unit on, the line is quiet this long before a port arms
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
