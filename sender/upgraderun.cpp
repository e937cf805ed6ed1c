// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "upgraderun.h"

#include "attempthistory.h"
#include "exitcodes.h"
#include "mapsender.h"
#include "receiverprotocol.h"
#include "serialerrortext.h"
#include "verdict.h"

#include <cmath>

namespace sender
{

namespace
{
// Default redraw interval of the progress timer; setProgressIntervalMs() replaces it before or
// during a run.
constexpr int kPlainProgressMs = 5000; // progress lines into a file or pipe

// Any verdict not named in the switch, such as NotReady, PortNotOpened or LineLost, goes into the
// history as a lost line.
QString historyOutcome(Verdict verdict)
{
    namespace outcome = tqm::history::outcome;
    switch (verdict) {
    case Verdict::Success:
        return outcome::success;
    case Verdict::Failure:
        return outcome::failedVerdict;
    case Verdict::Interrupted:
        return outcome::interrupted;
    default:
        return outcome::lineLost;
    }
}
} // namespace

// The run keeps only references to the port, options, lines, summary and attempt context, so the
// caller must keep all of them alive until finished() has come; m_waitMs starts from the option's
// seconds and setWaitMs() may replace it before start().
UpgradeRun::UpgradeRun(SerialComm &comm, const SenderOptions &options, const PortChoice &port,
                       const std::vector<std::string> &lines, std::int16_t lineCount, RunSummary &summary,
                       const AttemptContext &attempt, QObject *parent)
    : QObject(parent), m_comm(comm), m_options(options), m_port(port), m_lines(lines), m_lineCount(lineCount),
      m_summary(summary), m_attempt(attempt), m_waitMs(options.waitSeconds * 1000)
{
    // The summary names the device from the start, so even a run that never opens the port reports
    // which device it tried.
    m_summary.device = m_comm.deviceName();

    // The wait, start-delay and verdict timers each fire once per stage and use precise timing, so
    // the 8 s delay and the 1 s verdict wait are not stretched by coarse-timer slack.
    m_waitTimer.setSingleShot(true);
    m_waitTimer.setTimerType(Qt::PreciseTimer);
    m_delayTimer.setSingleShot(true);
    m_delayTimer.setTimerType(Qt::PreciseTimer);
    m_verdictTimer.setSingleShot(true);
    m_verdictTimer.setTimerType(Qt::PreciseTimer);
    // The countdown timer repeats every second until startTransfer() or finish() stops it.
    m_tickTimer.setInterval(1000);
    m_progressTimer.setInterval(kPlainProgressMs);

    connect(&m_comm, &SerialComm::OnComm, this, &UpgradeRun::drain);
    connect(&m_comm, &SerialComm::portLost, this, &UpgradeRun::onPortLost);
    connect(&m_waitTimer, &QTimer::timeout, this, &UpgradeRun::onWaitTimeout);
    // The start delay's expiry runs the whole transfer inside startTransfer(), which returns only
    // when the send loop has ended.
    connect(&m_delayTimer, &QTimer::timeout, this, &UpgradeRun::startTransfer);
    connect(&m_tickTimer, &QTimer::timeout, this, &UpgradeRun::countDown);
    connect(&m_progressTimer, &QTimer::timeout, this, &UpgradeRun::showProgress);
    connect(&m_verdictTimer, &QTimer::timeout, this, &UpgradeRun::judge);
}

UpgradeRun::~UpgradeRun() = default;

QString UpgradeRun::portLabel() const
{
    // A COMn with no port behind it has no device to name.
    const QString device = m_comm.deviceName();
    // The device is added only for a COMn number with a device behind it; otherwise the port's own
    // name is shown.
    return m_port.commPort > 0 && !device.isEmpty() ? QStringLiteral("%1 (%2)").arg(m_port.name, device)
                                                    : m_port.name;
}

void UpgradeRun::start()
{
    // An armed run already has the port open, so it goes straight to waiting.
    if (!m_armed) {
        if (!m_comm.setPortOpen(true)) {
            // The port named once, and why in the words of its kind of failure.
            finish(PortNotOpened, Verdict::PortNotOpened, m_comm.errorMessage());
            return;
        }
        emit said(QStringLiteral("포트 %1을(를) 열었습니다.").arg(portLabel()));
    }
    // A wait of 0 arms no timer and names no limit: the run then waits until the receiver speaks,
    // the port is lost or interrupt() comes.
    if (m_waitMs > 0)
        emit said(QStringLiteral(
                      "이제 수신기의 DOWN LOAD 스위치를 ON으로 하고 전원을 켜십시오. (최대 %1초 기다립니다)")
                      .arg(m_waitMs / 1000));
    else
        emit said(QStringLiteral("이제 다음 수신기의 DOWN LOAD 스위치를 ON으로 하고 전원을 켜십시오."));
    // The stage must be WaitingForReceiver before drain() below, because drain() only acts on a
    // ready receiver in that stage.
    setStage(Stage::WaitingForReceiver);
    // The wait counts from the moment the port opened (or armed), whatever the timer's grain.
    m_waitClock.start();
    if (m_waitMs > 0)
        m_waitTimer.start(m_waitMs);
    // Characters may already wait.
    drain();
}

void UpgradeRun::onWaitTimeout()
{
    // A timer can fire a little early, so the remaining time is taken from the clock; with a 30000
    // ms wait and 29990 ms elapsed it is restarted for 10 ms instead of giving up.
    const qint64 left = m_waitMs - m_waitClock.elapsed();
    if (left > 0) {
        m_waitTimer.start(int(left));
        return;
    }
    finish(
        NotReady, Verdict::NotReady,
        QStringLiteral("수신기가 %1초 동안 응답하지 않았습니다 (받은 문자 %2자, %3자보다 많아야 함). 케이블, "
                       "DOWN LOAD 스위치, 포트를 확인하고 다시 하십시오.")
            .arg(m_waitMs / 1000)
            .arg(m_rxCount)
            .arg(tqm::protocol::kReadyAbove));
}

void UpgradeRun::interrupt()
{
    // With this flag set, startTransfer() reports Interrupted once send() returns, whatever send()
    // returned.
    m_interrupted = true;
    // Whatever the port waits for (a line that takes nothing included), it stops now, and what it
    // still holds is dropped rather than drained.
    if (m_stage == Stage::Sending) {
        // The send loop returns at its waiting or next write; startTransfer() finishes from there.
        m_sender->stop();
        m_comm.abort();
        return;
    }
    // Once the run is Done, the port is already closed and finish() returns at once.
    if (m_stage != Stage::Done)
        m_comm.abort();
    finish(Interrupted, Verdict::Interrupted, QStringLiteral("중단했습니다. %1").arg(howFar()));
}

void UpgradeRun::setStage(Stage stage)
{
    // Every stage change is announced; finish() sets Done directly and emits stageChanged()
    // itself.
    m_stage = stage;
    emit stageChanged();
}

void UpgradeRun::drain()
{
    // Counted as the console counts: a failed read too.
    tqm::protocol::drainInto(m_comm, m_rxCount);
    // Reaching the ready count moves the stage on, so receiverReady() is entered at most once per
    // run.
    if (m_stage == Stage::WaitingForReceiver && tqm::protocol::receiverReady(m_rxCount))
        receiverReady();
}

void UpgradeRun::onPortLost()
{
    // During the transfer the failing write ends it; after it the verdict stands on what was heard.
    if (m_stage == Stage::WaitingForReceiver || m_stage == Stage::StartDelay)
        finish(
            LineLost, Verdict::LineLost,
            QStringLiteral("연결이 끊겼습니다. %1%2").arg(howFar(), serialSystemNote(m_comm.errorString())));
}

void UpgradeRun::receiverReady()
{
    // Stopped first, so a timeout already due cannot end the run as NotReady after "y" went out.
    m_waitTimer.stop();
    emit said(QStringLiteral("수신기가 응답했습니다 (%1자). 시작 바이트 \"y\"를 보냅니다.").arg(m_rxCount));
    // The attempt starts as "y" goes out.
    m_started = QDateTime::currentDateTime();
    m_attemptClock.start();
    if (!m_comm.Output(tqm::protocol::startByte())) {
        finish(
            LineLost, Verdict::LineLost,
            QStringLiteral("시작 바이트를 보낼 수 없습니다.%1").arg(serialSystemNote(m_comm.errorString())));
        return;
    }
    setStage(Stage::StartDelay);
    // Reset so the first countDown() call shows the full number of seconds.
    m_countdownShown = -1;
    m_delayClock.start();
    m_delayTimer.start(m_options.startDelayMs);
    m_tickTimer.start();
    // Called at once so the first number appears without waiting a tick.
    countDown();
}

void UpgradeRun::countDown()
{
    // Whole seconds left, each shown once; a tick that comes a hair early shows nothing new.
    const int left = int(std::ceil((m_options.startDelayMs - m_delayClock.elapsed()) / 1000.0));
    if (left <= 0 || left == m_countdownShown)
        return;
    m_countdownShown = left;
    emit progressed(QStringLiteral("전송 시작까지 %1초").arg(left));
}

void UpgradeRun::startTransfer()
{
    m_tickTimer.stop();
    emit said(QStringLiteral("전송을 시작합니다: 프레임 %1개, %2바이트, 예상 시간 %3.")
                  .arg(m_summary.framesTotal)
                  .arg(m_summary.bytesTotal)
                  .arg(durationText(progressFigures(snapshot()).secondsLeft)));
    setStage(Stage::Sending);
    // A new MapSender is made for each transfer, so its frame and byte counts start at zero.
    m_sender = std::make_unique<MapSender>(m_comm);
    m_transferClock.start();
    m_progressTimer.start();
    showProgress();
    const bool sent = m_sender->send(m_lines, m_lineCount, m_recLen);
    m_progressTimer.stop();
    // The summary takes the time and counts before any ending is chosen, so each ending reports
    // what actually went out.
    m_summary.seconds = m_transferClock.elapsed() / 1000.0;
    m_summary.frames = m_sender->framesSent();
    m_summary.bytes = m_sender->bytesSent();
    if (m_interrupted) {
        finish(Interrupted, Verdict::Interrupted, QStringLiteral("중단했습니다. %1").arg(howFar()));
        return;
    }
    if (!sent && m_comm.errorKind() == SerialError::Stalled) {
        // The line is still there but takes nothing: a receiver or adapter that stopped.
        finish(LineLost, Verdict::LineLost, QStringLiteral("%1 %2").arg(m_comm.errorMessage(), howFar()));
        return;
    }
    if (!sent) {
        finish(LineLost, Verdict::LineLost,
               QStringLiteral("전송 중에 연결이 끊겼습니다. %1%2")
                   .arg(howFar(), serialSystemNote(m_comm.errorString())));
        return;
    }
    // Every frame is out: the last progress line says so (100 %, nothing left).
    m_allSent = true;
    showProgress();
    emit said(QStringLiteral("모든 프레임을 보냈습니다 (%1). 수신기의 응답을 1초 기다립니다.")
                  .arg(durationText(m_summary.seconds)));
    setStage(Stage::Verdict);
    m_verdictTimer.start(tqm::protocol::kVerdictDelayMs);
}

ProgressSnapshot UpgradeRun::snapshot() const
{
    ProgressSnapshot s;
    s.framesTotal = m_summary.framesTotal;
    s.bytesTotal = m_summary.bytesTotal;
    if (m_sender) {
        s.frames = m_sender->framesSent();
        s.bytesOnLine =
            m_allSent ? double(s.bytesTotal) : double(m_sender->bytesSent()) - m_comm.pendingChars();
        s.seconds = m_allSent ? m_summary.seconds : m_transferClock.elapsed() / 1000.0;
    }
    return s;
}

void UpgradeRun::showProgress()
{
    emit progressed(progressText(snapshot()));
}

void UpgradeRun::judge()
{
    // Characters that arrived during the 1 s wait are counted before the verdict, which depends
    // only on that count.
    drain();
    const bool success = tqm::upgradeSucceeded(m_rxCount);
    if (success)
        finish(Success, Verdict::Success,
               QStringLiteral("업그레이드를 성공적으로 완료했습니다. (수신기의 응답 %1자)").arg(m_rxCount));
    else
        finish(
            UpgradeFailed, Verdict::Failure,
            QStringLiteral("업그레이드 실패입니다. 수신기에서 %1자를 받았습니다 (성공이면 %2자 또는 %3자).")
                .arg(m_rxCount)
                .arg(tqm::kSuccessLow)
                .arg(tqm::kSuccessHigh));
}

QString UpgradeRun::howFar() const
{
    switch (m_stage) {
    case Stage::Idle:
    case Stage::WaitingForReceiver:
        return QStringLiteral("수신기를 기다리는 중이었습니다 (받은 문자 %1자). 보낸 것은 없습니다.")
            .arg(m_rxCount);
    case Stage::StartDelay:
        return QStringLiteral("시작 바이트 \"y\"를 보냈고 프레임은 보내지 않았습니다.");
    case Stage::Sending: {
        const qint64 frames = m_sender ? m_sender->framesSent() : 0;
        // Integer division rounds down: 150 of 600 frames gives 25 %, and 599 of 600 gives 99 %; a
        // map with no frames shows 100 %.
        const int percent = m_summary.framesTotal > 0 ? int(100 * frames / m_summary.framesTotal) : 100;
        return QStringLiteral("프레임 %1/%2개 (%3%)를 보냈습니다.")
            .arg(frames)
            .arg(m_summary.framesTotal)
            .arg(percent);
    }
    case Stage::Verdict:
    case Stage::Done:
        return QStringLiteral("모든 프레임을 보냈고 판정 전이었습니다 (받은 문자 %1자).").arg(m_rxCount);
    }
    // Reached only if m_stage holds a value outside the enum.
    return {};
}

void UpgradeRun::finish(int exitCode, Verdict verdict, const QString &message)
{
    // A second ending, from a timer, a lost port or an interrupt, is ignored, so finished() is
    // emitted once.
    if (m_stage == Stage::Done)
        return;
    // Done from here on: closing the port cannot bring a second ending.
    m_stage = Stage::Done;
    // All timers stop before anything else, so none can call back into a finished run.
    m_waitTimer.stop();
    m_delayTimer.stop();
    m_tickTimer.stop();
    m_progressTimer.stop();
    m_verdictTimer.stop();
    emit said(message);
    if (m_comm.PortOpen())
        m_comm.setPortOpen(false);
    // The line errors and characters heard are read after the port is closed, so they include
    // everything up to the close.
    m_summary.lineErrors = m_comm.lineErrorCount();
    m_summary.charsHeard = m_rxCount;
    m_summary.verdict = verdict;
    m_summary.exitCode = exitCode;
    // Only a run whose start byte went out is written to the history.
    if (m_started.isValid())
        recordAttempt();
    emit stageChanged();
    emit finished(exitCode);
}

void UpgradeRun::recordAttempt()
{
    tqm::history::Record r;
    r.started = m_started;
    r.ended = QDateTime::currentDateTime();
    r.program = m_attempt.program;
    r.version = m_attempt.version;
    r.host = m_attempt.host;
    r.mapPath = m_attempt.mapPath;
    r.mapSize = m_attempt.map.size;
    r.mapSha256 = m_attempt.map.sha256;
    r.lines = m_attempt.lines;
    r.framesTotal = m_attempt.framesTotal;
    r.framesSent = m_summary.frames;
    r.port = m_port.name;
    r.device = m_summary.device;
    r.charsHeard = m_summary.charsHeard;
    r.outcome = historyOutcome(m_summary.verdict);
    r.exitCode = m_summary.exitCode;
    // The recorded duration runs from the start byte, not from when the port opened.
    r.seconds = m_attemptClock.elapsed() / 1000.0;
    r.unit = m_summary.unit;
    const QString warning = appendAttempt(m_attempt, r);
    // A non-empty text from appendAttempt() is passed on as an ordinary message line.
    if (!warning.isEmpty())
        emit said(warning);
}

} // namespace sender
