// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/endings.h"
#include "history/upgradehistory.h"

#include <QMetaType>
#include <QString>

namespace tqm::desk
{

// Where a port is, as every view shows it.
enum class Stage {
    Opening,
    Waiting,    // for a receiver to speak
    StartDelay, // "y" went out; the frames follow after the delay
    Sending,
    Verdict, // every frame out; the answer is judged 1 s later
    Quiet,   // a unit ended; waiting for a quiet line before arming for the next receiver
    Talking, // ... and the finished receiver still talks: disconnect it
    Done,
};

// A stage in a few Korean words, for tables and tiles.
QString stageText(Stage stage);

struct PortStatus {
    QString port;
    int unit = 0; // the receiver being upgraded, from 1
    Stage stage = Stage::Opening;
    int percent = 0;
    qint64 frames = 0;
    qint64 framesTotal = 0;
    double bytesPerSecond = 0;
    double secondsLeft = 0;
    int countdown = 0;                // seconds to the first frame, in StartDelay
    Ending lastEnding = Ending::None; // of the last unit that ended
    int succeeded = 0;
    int failed = 0;
    int exitCode = 0; // the port's, once done
};

// How one unit (one receiver) ended.
struct UnitResult {
    QString port;
    QString device;
    int unit = 0; // under repeat: 1, 2, ...; 0 for a single run
    qint64 frames = 0;
    qint64 bytes = 0;
    double seconds = 0; // the transfer, from the first frame to the last handed to the port
    int charsHeard = 0; // since the port was opened (under repeat: since it armed)
    int lineErrors = 0; // framing, parity and overrun errors the driver counted
    Ending ending = Ending::None;
    int exitCode = 0;
    QString message;             // how it ended, in a sentence
    bool attempted = false;      // "y" went out: there is a record
    tqm::history::Record record; // the attempt's record, when attempted
    QString recordWarning;       // why the record could not be written, if it could not
};

} // namespace tqm::desk

Q_DECLARE_METATYPE(tqm::desk::PortStatus)
Q_DECLARE_METATYPE(tqm::desk::UnitResult)
