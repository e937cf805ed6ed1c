// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/endings.h"
#include "desk/loadedmap.h"
#include "history/upgradehistory.h"
#include "upgrade/receiverprotocol.h"

#include <QElapsedTimer>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QTimer>
#include <memory>

class SerialComm;

namespace tqm::desk
{

class UnitRun;

// One port as a desk names it.
struct PortChoice {
    QString name;     // COM1..COM4 (normalised) or a device as given
    int commPort = 0; // 1..4 for COMn, 0 for a device used as it is
};
// "COM1".."COM4" (any case) gives 1..4; anything else is a device name, 0.
int commPortNumber(const QString &port);
PortChoice portChoice(const QString &name);

// How a port works through its receivers; the same for every port of a run.
struct SessionSettings {
    int firstWaitMs = 120000; // for the first receiver, from the moment the port opened; 0: no limit
    int nextWaitMs = 0;       // for the receivers after it (from the moment the port armed); 0: no limit
    int startDelayMs = tqm::protocol::kStartDelayMs;
    int repeat = 0;     // 0: one receiver; -1: one after another until stopped; N: N receivers
    int quietMs = 3000; // between receivers, the line is quiet this long before the port arms
    int firstUnit = 1;  // under repeat, the number of the first receiver (a session that goes on)
    int progressIntervalMs = 5000;
    // The record of each attempt: which program made it; no path: no record.
    QString program;
    QString version;
    QString historyPath;
};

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

// Everything one port does: opens, waits for a receiver, sends "y", counts the delay down, sends
// the map, judges, records the attempt and, under repeat, waits for a quiet line and goes on with
// the next receiver. Holds the port's one serial port. Lives in one thread; start() and
// interrupt() are called there (PortWorker runs one on a thread of its own). Reports by signals.
class PortSession : public QObject
{
    Q_OBJECT
  public:
    PortSession(const PortChoice &port, MapPtr map, const SessionSettings &settings,
                QObject *parent = nullptr);
    ~PortSession() override;

    void start();
    // Stops at once: a unit in progress ends as interrupted (and is recorded so once "y" went out).
    void interrupt();
    // Ends whatever the port waits for, from any thread (a write on a stuck line included); the
    // interrupt() that follows in the session's thread ends the unit as interrupted.
    void abortPort();

    const QList<UnitResult> &units() const { return m_units; }
    // 0 when every unit succeeded, else the code of the first that did not.
    int exitCode() const { return m_exitCode; }
    PortStatus status() const { return m_status; }
    const PortChoice &port() const { return m_port; }
    bool repeating() const { return m_settings.repeat != 0; }
    // The port's device as the last unit met it.
    QString device() const;

  signals:
    // A message line, in Korean.
    void said(const QString &line);
    // A progress or countdown line (a terminal shows it in place).
    void progressed(const QString &line);
    void statusChanged(const tqm::desk::PortStatus &status);
    void unitFinished(const tqm::desk::UnitResult &result);
    void finished();

  private:
    bool moreUnits() const { return m_settings.repeat < 0 || m_units.size() < m_settings.repeat; }
    void startUnit(bool armed);
    void onUnitFinished();
    void waitForQuiet();
    void onQuietChars();
    void arm();
    void end();
    void publish();

    const PortChoice m_port;
    const MapPtr m_map;
    const SessionSettings m_settings;

    const std::unique_ptr<SerialComm> m_ownedComm;
    SerialComm &m_comm; // the port's serial port, for every unit
    std::unique_ptr<UnitRun> m_run;
    QList<UnitResult> m_units;
    int m_exitCode = 0;
    bool m_interrupted = false;
    bool m_ended = false;
    PortStatus m_status;

    // Between units: the line must be quiet before the port arms.
    bool m_quietPhase = false;
    bool m_talkWarned = false;
    QTimer m_quietTimer;
    QElapsedTimer m_quietClock;
    QMetaObject::Connection m_quietConnection;
    QMetaObject::Connection m_lostConnection;
};

} // namespace tqm::desk

Q_DECLARE_METATYPE(tqm::desk::PortStatus)
Q_DECLARE_METATYPE(tqm::desk::UnitResult)
