// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/portjob.h"
#include "desk/portstatus.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>

class SerialComm;

namespace tqm::desk
{

class UnitRun;

// Everything one port does: opens, waits for a receiver, sends "y", counts the delay down, sends
// the map, judges, records the attempt and, under repeat, waits for a quiet line and goes on with
// the next receiver. Holds the port's one serial port, made in start() and gone once the session
// has ended. Lives in one thread; start() and interrupt() are called there (PortWorker runs one on
// a thread of its own). Reports by signals.
class PortSession : public QObject
{
    Q_OBJECT
  public:
    explicit PortSession(PortJob job, QObject *parent = nullptr);
    ~PortSession() override;

    void start();
    // Stops at once: a unit in progress ends as interrupted (and is recorded so once "y" went out).
    void interrupt();
    // Ends whatever the port waits for, from any thread (a write on a stuck line included); the
    // interrupt() that follows in the session's thread ends the unit as interrupted.
    void abortPort();
    // Lets the serial port go once the session has ended (the port is closed by then); called in
    // the session's thread, outside the port's own signals. device() still answers.
    void releasePort();

    const QList<UnitResult> &units() const { return m_units; }
    // 0 when every unit succeeded, else the code of the first that did not.
    int exitCode() const { return m_exitCode; }
    PortStatus status() const { return m_status; }
    const PortJob &job() const { return m_job; }
    const PortChoice &port() const { return m_job.port; }
    // The port's device as the last unit met it.
    QString device() const;
    // The next receiver's number (under repeat): the first unit's, or one after the last that answered.
    int nextUnit() const { return m_nextUnit; }

    // Why the port itself ended the session before a receiver answered (the port did not open, the
    // line went while waiting, the receiver did not answer in time); ending None when it did not.
    struct Trouble {
        Ending ending = Ending::None;
        SerialError error = SerialError::None;
        QString message;
    };
    const Trouble &trouble() const { return m_trouble; }

  signals:
    // A message line, in Korean.
    void said(const QString &line);
    // A progress or countdown line (a terminal shows it in place).
    void progressed(const QString &line);
    void statusChanged(const tqm::desk::PortStatus &status);
    void unitFinished(const tqm::desk::UnitResult &result);
    void finished();

  private:
    bool moreUnits() const { return m_job.settings.repeat < 0 || m_units.size() < m_job.settings.repeat; }
    // The next unit's run, connected and not yet started.
    void makeUnit(bool armed);
    void onUnitFinished();
    void waitForQuiet();
    void onQuietChars();
    void arm();
    void end();
    void publish();

    const PortJob m_job;

    mutable QMutex m_commLock;            // m_comm itself (not the port), for abortPort() from any thread
    std::atomic<bool> m_stopAsked{false}; // abortPort() came: nothing more opens
    std::unique_ptr<SerialComm> m_comm;   // the port's serial port, for every unit
    QString m_device;                     // its device, kept when the port goes
    std::unique_ptr<UnitRun> m_run;
    QList<UnitResult> m_units;
    int m_exitCode = 0;
    int m_nextUnit = 1;
    Trouble m_trouble;
    bool m_interrupted = false;
    bool m_ended = false;
    PortStatus m_status;

    // Between units: the line must be quiet before the port arms.
    bool m_quietPhase = false;
    bool m_talkWarned = false;
    QTimer m_quietTimer{this}; // a child: it moves with the session to the session's thread
    QElapsedTimer m_quietClock;
    QMetaObject::Connection m_quietConnection;
    QMetaObject::Connection m_lostConnection;
};

} // namespace tqm::desk
