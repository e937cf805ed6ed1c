#pragma once

#include "progress.h"
#include "runsummary.h"
#include "senderoptions.h"
#include "serialcomm.h"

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

class Terminal;

// One upgrade from the terminal, in the console's order: open the port; tell the user to switch
// the receiver on in download mode; wait until it has said more than 4 characters; "y"; the 8 s
// start delay counted down; the frames at the speed of the line through MapSender; 1 s; the
// verdict on the characters heard since the port was opened. Everything waits in the event loop;
// finished() comes once, with the exit code, after the port was closed.
class UpgradeRun : public QObject
{
    Q_OBJECT
  public:
    UpgradeRun(const SenderOptions &options, const std::vector<std::string> &lines, std::int16_t lineCount,
               Terminal &terminal, RunSummary &summary, QObject *parent = nullptr);
    ~UpgradeRun() override;

    void start();
    // Stops at once, wherever the run is: a transfer ends before its next write.
    void interrupt();

  signals:
    void finished(int exitCode);

  private:
    enum class Stage { Idle, WaitingForReceiver, StartDelay, Sending, Verdict, Done };

    void drain();
    void onPortLost();
    void receiverReady();
    void countDown();
    void startTransfer();
    void showProgress();
    void judge();
    void finish(int exitCode, const QString &verdict, const QString &message);
    ProgressSnapshot snapshot() const;
    QString howFar() const;

    const SenderOptions &m_options;
    const std::vector<std::string> &m_lines;
    std::int16_t m_lineCount;
    Terminal &m_terminal;
    RunSummary &m_summary;

    std::unique_ptr<SerialComm> m_comm;
    std::unique_ptr<MapSender> m_sender;
    Stage m_stage = Stage::Idle;
    bool m_interrupted = false;
    std::int16_t m_rxCount = 0; // characters heard since the port was opened
    std::int16_t m_recLen = 0;
    int m_countdownShown = -1;
    QTimer m_waitTimer;     // --wait
    QTimer m_delayTimer;    // the start delay
    QTimer m_tickTimer;     // the countdown
    QTimer m_progressTimer; // redraws
    QTimer m_verdictTimer;  // 1 s after the transfer
    QElapsedTimer m_delayClock;
    QElapsedTimer m_transferClock;
};

} // namespace sender
