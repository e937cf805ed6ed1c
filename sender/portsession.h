// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "attempthistory.h"
#include "serialcomm.h"
#include "runsummary.h"
#include "senderoptions.h"

#include <QElapsedTimer>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sender
{

class UpgradeRun;

// Where a port is, for the live table: a value that crosses from the port's thread.
struct PortStatus {
    enum class Stage { Opening, Waiting, StartDelay, Sending, Verdict, Quiet, Talking, Done };
    QString port;
    int unit = 0; // the receiver being upgraded, from 1
    Stage stage = Stage::Opening;
    int percent = 0;
    qint64 frames = 0;
    qint64 framesTotal = 0;
    double bytesPerSecond = 0;
    double secondsLeft = 0;
    Verdict lastVerdict = Verdict::None; // of the last unit that ended
    int succeeded = 0;
    int failed = 0;
    int exitCode = 0; // the port's, once done
};

// Everything one port does in a run: one upgrade, or under --repeat one receiver after another.
// Holds the port's one serial port. Lives in one thread (its own, when several ports run at
// once); start() and interrupt() are called in that thread.
class PortSession : public QObject
{
    Q_OBJECT
  public:
    PortSession(const SenderOptions &options, const PortChoice &port, const std::vector<std::string> &lines,
                std::int16_t lineCount, const RunSummary &base, const AttemptContext &attempt,
                int progressIntervalMs, QObject *parent = nullptr);
    ~PortSession() override;

    void start();
    // Stops at once: a unit in progress ends as an interrupted single run does.
    void interrupt();

    // Read once finished() came (in the thread that waited for it).
    const QList<RunSummary> &units() const { return m_units; }
    // 0 when every unit succeeded, else the code of the first that did not.
    int exitCode() const { return m_exitCode; }
    QJsonObject toJson() const;
    PortStatus status() const { return m_status; }

  signals:
    void said(const QString &line);
    void progressed(const QString &line);
    void statusChanged(const sender::PortStatus &status);
    void finished();

  private:
    bool repeating() const { return m_options.repeat != 0; }
    bool moreUnits() const { return m_options.repeat < 0 || m_units.size() < m_options.repeat; }
    void startUnit(bool armed);
    void unitFinished(int exitCode);
    void waitForQuiet();
    void onQuietChars();
    void arm();
    void end();
    void publish();

    const SenderOptions &m_options;
    const PortChoice &m_port;
    const std::vector<std::string> &m_lines;
    std::int16_t m_lineCount;
    const RunSummary m_base;
    const AttemptContext &m_attempt;
    const int m_progressIntervalMs;

    const std::unique_ptr<SerialComm> m_ownedComm = makeSerialComm();
    SerialComm &m_comm = *m_ownedComm; // the port's serial port, for every unit
    std::unique_ptr<UpgradeRun> m_run;
    RunSummary m_current;
    QList<RunSummary> m_units;
    int m_exitCode = 0;
    bool m_interrupted = false;
    bool m_ended = false;
    PortStatus m_status;

    // Between units: the line must be quiet for --quiet seconds before the port arms.
    bool m_quietPhase = false;
    bool m_talkWarned = false;
    QTimer m_quietTimer;
    QElapsedTimer m_quietClock;
    QMetaObject::Connection m_quietConnection;
    QMetaObject::Connection m_lostConnection;
};

} // namespace sender

Q_DECLARE_METATYPE(sender::PortStatus)
