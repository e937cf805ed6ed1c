// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/endings.h"
#include "history/upgradehistory.h"
#include "serial/serialcomm.h"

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

// A stage in a few Korean words, for a terminal's table.
QString stageText(Stage stage);

struct PortStatus;
// A stage as a tile says it, in a few more words ("수신기를 기다리는 중", "수신기가 응답함: 5초 후
// 시작"); from the same table as stageText().
QString stageWords(const PortStatus &status);
// What the desk does at this stage ("다음 수신기를 연결하고 전원을 켜십시오"); `afterUnit`: a receiver
// was upgraded on this port before, the port waits for the next one. Empty where nothing is to do.
QString stageAdvice(Stage stage, bool afterUnit);

struct PortStatus {
    QString port;
    // Under repeat: the receiver being upgraded, or the number the next one takes once it answers
    // (from 1; a number is taken only by a receiver that answered, so a port's numbers have no gaps).
    int unit = 0;
    Stage stage = Stage::Opening;
    int percent = 0;
    qint64 frames = 0;
    qint64 framesTotal = 0;
    double bytesPerSecond = 0;
    double secondsLeft = 0;
    int countdown = 0;                // seconds to the first frame, in StartDelay
    Ending lastEnding = Ending::None; // of the last unit that ended
    // The receivers that answered, by how they ended: an operator's stop is neither a success nor
    // a failure, and a port that ended before a receiver answered counts in none.
    int succeeded = 0;
    int failed = 0;
    int interrupted = 0;
    int exitCode = 0; // the port's, once done
};

// How one unit (one receiver) ended.
struct UnitResult {
    QString port;
    QString device;
    int unit = 0; // under repeat: 1, 2, ... once a receiver answered; 0 for a single run or none answered
    qint64 frames = 0;
    qint64 framesTotal = 0;
    qint64 bytes = 0;
    double seconds = 0; // the transfer, from the first frame to the last handed to the port
    int charsHeard = 0; // since the port was opened (under repeat: since it armed)
    int lineErrors = 0; // framing, parity and overrun errors the driver counted
    Ending ending = Ending::None;
    int exitCode = 0;
    QString message;                           // how it ended, in a sentence
    Stage stage = Stage::Opening;              // where the unit was when it ended
    SerialError portError = SerialError::None; // the port's, when the line or the port ended it
    QString portProblem;                       // why the port ended it, in Korean (without the port's name)
    QString receiverSaid;                      // what the receiver said, escaped as the history keeps it
    bool attempted = false;                    // "y" went out: there is a record
    tqm::history::Record record;               // the attempt's record, when attempted
    QString recordWarning;                     // why the record could not be written, if it could not
};

} // namespace tqm::desk

Q_DECLARE_METATYPE(tqm::desk::PortStatus)
Q_DECLARE_METATYPE(tqm::desk::UnitResult)
