// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "progress.h"
#include "runsummary.h"
#include "senderoptions.h"
#include "serialcomm.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MapSender;

namespace sender
{

struct AttemptContext;

// One upgrade of one receiver, in the console's order: open the port; tell the user to switch the
// receiver on in download mode; wait until it has said more than 4 characters; "y"; the 8 s start
// delay counted down; the frames at the speed of the line through MapSender; 1 s; the verdict on
// the characters heard since the port was opened (or, under --repeat, since it armed). Everything
// waits in the event loop of the thread the run lives in; finished() comes once, with the exit
// code, after the port was closed. What it has to say comes as signals, so that one run writes to
// the terminal and several feed one table.
class UpgradeRun : public QObject
{
    Q_OBJECT
  public:
    enum class Stage { Idle, WaitingForReceiver, StartDelay, Sending, Verdict, Done };

    // `comm` is the port's one serial port, set up for `port`; with `armed` it is open already and
    // the run starts waiting for the next receiver at once. `waitMs` 0 waits without a limit.
    UpgradeRun(SerialComm &comm, const SenderOptions &options, const PortChoice &port,
               const std::vector<std::string> &lines, std::int16_t lineCount, RunSummary &summary,
               const AttemptContext &attempt, QObject *parent = nullptr);
    ~UpgradeRun() override;

    void setArmed(bool armed) { m_armed = armed; }
    void setWaitMs(int waitMs) { m_waitMs = waitMs; }
    // Progress redraws this often (a terminal's line more often than lines into a file).
    void setProgressIntervalMs(int ms) { m_progressTimer.setInterval(ms); }

    void start();
    // Stops at once, wherever the run is: a transfer ends before its next write.
    void interrupt();

    Stage stage() const { return m_stage; }
    // Whether "y" went out: from then on the run is an attempt on the receiver.
    bool attempted() const { return m_started.isValid(); }
    ProgressSnapshot snapshot() const;
    // The port as the messages name it: "COM1 (/dev/ttyS0)" or the device.
    QString portLabel() const;

  signals:
    // A message line.
    void said(const QString &line);
    // A progress or countdown line, shown in place on a terminal.
    void progressed(const QString &line);
    void stageChanged();
    void finished(int exitCode);

  private:
    void drain();
    void onPortLost();
    void onWaitTimeout();
    void receiverReady();
    void countDown();
    void startTransfer();
    void showProgress();
    void judge();
    void finish(int exitCode, Verdict verdict, const QString &message);
    void setStage(Stage stage);
    void recordAttempt();
    QString howFar() const;

    SerialComm &m_comm;
    const SenderOptions &m_options;
    const PortChoice &m_port;
    const std::vector<std::string> &m_lines;
    std::int16_t m_lineCount;
    RunSummary &m_summary;
    const AttemptContext &m_attempt;

    std::unique_ptr<MapSender> m_sender;
    Stage m_stage = Stage::Idle;
    bool m_armed = false;
    int m_waitMs = 0;
    bool m_interrupted = false;
    bool m_allSent = false;
    std::int16_t m_rxCount = 0; // characters heard since the port was opened or armed
    std::int16_t m_recLen = 0;
    int m_countdownShown = -1;
    QDateTime m_started; // when "y" went out; invalid before
    QElapsedTimer m_attemptClock;
    QElapsedTimer m_waitClock; // since the port was opened or armed
    QTimer m_waitTimer;        // --wait
    QTimer m_delayTimer;       // the start delay
    QTimer m_tickTimer;        // the countdown
    QTimer m_progressTimer;    // redraws
    QTimer m_verdictTimer;     // 1 s after the transfer
    QElapsedTimer m_delayClock;
    QElapsedTimer m_transferClock;
};

} // namespace sender
