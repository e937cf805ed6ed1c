// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/portjob.h"
#include "desk/portstatus.h"
#include "desk/progress.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>

class MapSender;
class SerialComm;

namespace tqm::desk
{

// Which unit a run is and how it begins.
struct UnitStart {
    int unit = 0;       // under repeat: 1, 2, ...; 0 for a single run
    bool armed = false; // the port is open already: wait for the next receiver at once
    int waitMs = 0;     // for the receiver to speak; 0: no limit
};

// One upgrade of one receiver, in the console's order: open the port; tell the user to switch the
// receiver on in download mode; wait until it has said more than 4 characters; "y"; the start
// delay counted down; the frames at the speed of the line through MapSender; 1 s; the verdict on
// the characters heard since the port was opened (or, under repeat, since it armed). Everything
// waits in the event loop of the thread the run lives in; finished() comes once, after the port
// was closed and the attempt recorded. Part of PortSession.
class UnitRun : public QObject
{
    Q_OBJECT
  public:
    // `comm` is the port's one serial port, set up for the job's port; the job outlives the run.
    UnitRun(SerialComm &comm, const PortJob &job, const UnitStart &how, QObject *parent = nullptr);
    ~UnitRun() override;

    void start();
    // Stops at once, wherever the run is: a transfer ends before its next write.
    void interrupt();

    Stage stage() const { return m_stage; }
    int countdown() const;
    ProgressSnapshot snapshot() const;
    const UnitResult &result() const { return m_result; }

  signals:
    void said(const QString &line);
    void progressed(const QString &line);
    void stageChanged();
    void finished();

  private:
    // Counts what the receiver said; once it is ready, sends "y" and starts the delay.
    void drain();
    void onPortLost();
    void onWaitTimeout();
    void countDown();
    void startTransfer();
    void showProgress();
    void judge();
    void finish(Ending ending, const QString &message);
    void setStage(Stage stage);
    void record();
    QString portLabel() const;
    QString howFar() const;

    SerialComm &m_comm;
    const PortJob &m_job;
    const LoadedMap &m_map; // the job's
    const UnitStart m_how;

    UnitResult m_result;
    std::unique_ptr<MapSender> m_sender;
    Stage m_stage = Stage::Opening;
    bool m_interrupted = false;
    bool m_allSent = false;
    std::int16_t m_rxCount = 0; // characters heard since the port was opened or armed
    QByteArray m_heard;         // the first of them, for the record
    std::int16_t m_recLen = 0;
    int m_countdownShown = -1;
    tqm::history::Attempt m_attempt;
    QElapsedTimer m_waitClock; // since the port was opened or armed
    QTimer m_waitTimer;
    QTimer m_delayTimer;    // the start delay
    QTimer m_tickTimer;     // the countdown
    QTimer m_progressTimer; // redraws
    QTimer m_verdictTimer;  // 1 s after the transfer
    QElapsedTimer m_delayClock;
    QElapsedTimer m_transferClock;
};

} // namespace tqm::desk
