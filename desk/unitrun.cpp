// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desk/unitrun.h"

#include "core/verdict.h"
#include "serial/serialcomm.h"
#include "serial/serialerrortext.h"
#include "upgrade/mapsender.h"

#include <cmath>

namespace tqm::desk
{

UnitRun::UnitRun(SerialComm &comm, const PortJob &job, const UnitStart &how, QObject *parent)
    : QObject(parent), m_comm(comm), m_job(job), m_map(*job.map), m_how(how)
{
    m_result.port = job.port.name;
    m_result.device = m_comm.deviceName();
    m_result.framesTotal = m_map.totals.frames;

    m_waitTimer.setSingleShot(true);
    m_waitTimer.setTimerType(Qt::PreciseTimer);
    m_delayTimer.setSingleShot(true);
    m_delayTimer.setTimerType(Qt::PreciseTimer);
    m_verdictTimer.setSingleShot(true);
    m_verdictTimer.setTimerType(Qt::PreciseTimer);
    m_tickTimer.setInterval(1000);
    m_progressTimer.setInterval(job.settings.progressIntervalMs);

    connect(&m_comm, &SerialComm::OnComm, this, &UnitRun::drain);
    connect(&m_comm, &SerialComm::portLost, this, &UnitRun::onPortLost);
    connect(&m_waitTimer, &QTimer::timeout, this, &UnitRun::onWaitTimeout);
    connect(&m_delayTimer, &QTimer::timeout, this, &UnitRun::startTransfer);
    connect(&m_tickTimer, &QTimer::timeout, this, &UnitRun::countDown);
    connect(&m_progressTimer, &QTimer::timeout, this, &UnitRun::showProgress);
    connect(&m_verdictTimer, &QTimer::timeout, this, &UnitRun::judge);
}

UnitRun::~UnitRun() = default;

QString UnitRun::portLabel() const
{
    // A COMn with no port behind it has no device to name.
    const QString device = m_comm.deviceName();
    return m_job.port.commPort > 0 && !device.isEmpty()
               ? QStringLiteral("%1 (%2)").arg(m_job.port.name, device)
               : m_job.port.name;
}

void UnitRun::start()
{
    if (!m_how.armed) {
        if (!m_comm.setPortOpen(true)) {
            // A stop while the port opened ends the opening at once: the unit was interrupted.
            if (m_comm.errorKind() == SerialError::Aborted) {
                finish(Ending::Interrupted, QStringLiteral("중단했습니다. %1").arg(howFar()));
                return;
            }
            // The port named once, and why in the words of its kind of failure.
            finish(Ending::PortNotOpened, m_comm.errorMessage());
            return;
        }
        emit said(QStringLiteral("포트 %1을(를) 열었습니다.").arg(portLabel()));
    }
    if (m_how.waitMs > 0)
        emit said(QStringLiteral(
                      "이제 수신기의 DOWN LOAD 스위치를 ON으로 하고 전원을 켜십시오. (최대 %1초 기다립니다)")
                      .arg(m_how.waitMs / 1000));
    else
        emit said(QStringLiteral("이제 다음 수신기의 DOWN LOAD 스위치를 ON으로 하고 전원을 켜십시오."));
    setStage(Stage::Waiting);
    // The wait counts from the moment the port opened (or armed), whatever the timer's grain.
    m_waitClock.start();
    if (m_how.waitMs > 0)
        m_waitTimer.start(m_how.waitMs);
    // Characters may already wait.
    drain();
}

void UnitRun::onWaitTimeout()
{
    const qint64 left = m_how.waitMs - m_waitClock.elapsed();
    if (left > 0) {
        m_waitTimer.start(int(left));
        return;
    }
    finish(
        Ending::NotReady,
        QStringLiteral("수신기가 %1초 동안 응답하지 않았습니다 (받은 문자 %2자, %3자보다 많아야 함). 케이블, "
                       "DOWN LOAD 스위치, 포트를 확인하고 다시 하십시오.")
            .arg(m_how.waitMs / 1000)
            .arg(m_rxCount)
            .arg(tqm::protocol::kReadyAbove));
}

void UnitRun::interrupt()
{
    m_interrupted = true;
    // Whatever the port waits for (a line that takes nothing included), it stops now, and what it
    // still holds is dropped rather than drained.
    if (m_stage == Stage::Sending) {
        // The send loop returns at its waiting or next write; startTransfer() finishes from there.
        m_sender->stop();
        m_comm.abort();
        return;
    }
    if (m_stage != Stage::Done)
        m_comm.abort();
    finish(Ending::Interrupted, QStringLiteral("중단했습니다. %1").arg(howFar()));
}

void UnitRun::setStage(Stage stage)
{
    m_stage = stage;
    emit stageChanged();
}

void UnitRun::onPortLost()
{
    // During the transfer the failing write ends it; after it the verdict stands on what was heard.
    if (m_stage == Stage::Waiting || m_stage == Stage::StartDelay)
        finish(
            Ending::LineLost,
            QStringLiteral("연결이 끊겼습니다. %1%2").arg(howFar(), serialSystemNote(m_comm.errorString())));
}

void UnitRun::drain()
{
    // Counted as the console counts: a failed read too.
    tqm::protocol::drainInto(m_comm, m_rxCount, &m_heard);
    if (m_stage != Stage::Waiting || !tqm::protocol::receiverReady(m_rxCount))
        return;
    m_waitTimer.stop();
    emit said(QStringLiteral("수신기가 응답했습니다 (%1자). 시작 바이트 \"y\"를 보냅니다.").arg(m_rxCount));
    // The attempt starts as "y" goes out; only now does the receiver take its number.
    m_result.attempted = true;
    m_result.unit = m_how.unit;
    tqm::history::Record start =
        m_map.attemptRecord(m_job.settings.program, m_job.port.name, m_result.device, m_result.unit);
    start.version = m_job.settings.version;
    m_attempt.begin(start);
    if (!m_comm.Output(tqm::protocol::startByte())) {
        finish(
            Ending::LineLost,
            QStringLiteral("시작 바이트를 보낼 수 없습니다.%1").arg(serialSystemNote(m_comm.errorString())));
        return;
    }
    setStage(Stage::StartDelay);
    m_countdownShown = -1;
    m_delayClock.start();
    m_delayTimer.start(m_job.settings.startDelayMs);
    m_tickTimer.start();
    countDown();
}

int UnitRun::countdown() const
{
    if (m_stage != Stage::StartDelay)
        return 0;
    return std::max(0, int(std::ceil((m_job.settings.startDelayMs - m_delayClock.elapsed()) / 1000.0)));
}

void UnitRun::countDown()
{
    // Whole seconds left, each shown once; a tick that comes a hair early shows nothing new.
    const int left = countdown();
    if (left <= 0 || left == m_countdownShown)
        return;
    m_countdownShown = left;
    emit progressed(QStringLiteral("전송 시작까지 %1초").arg(left));
}

void UnitRun::startTransfer()
{
    m_tickTimer.stop();
    emit said(QStringLiteral("전송을 시작합니다: 프레임 %1개, %2바이트, 예상 시간 %3.")
                  .arg(m_map.totals.frames)
                  .arg(m_map.totals.bytes)
                  .arg(durationText(progressFigures(snapshot()).secondsLeft)));
    setStage(Stage::Sending);
    m_sender = std::make_unique<MapSender>(m_comm);
    m_transferClock.start();
    m_progressTimer.start();
    showProgress();
    const bool sent = m_sender->send(m_map.lines, m_map.lineCount, m_recLen);
    m_progressTimer.stop();
    m_result.seconds = m_transferClock.elapsed() / 1000.0;
    m_result.frames = m_sender->framesSent();
    m_result.bytes = m_sender->bytesSent();
    // An abort from another thread may end the send before the interrupt itself arrives.
    if (m_interrupted || (!sent && m_comm.errorKind() == SerialError::Aborted)) {
        finish(Ending::Interrupted, QStringLiteral("중단했습니다. %1").arg(howFar()));
        return;
    }
    if (!sent && m_comm.errorKind() == SerialError::Stalled) {
        // The line is still there but takes nothing: a receiver or adapter that stopped.
        finish(Ending::LineLost, QStringLiteral("%1 %2").arg(m_comm.errorMessage(), howFar()));
        return;
    }
    if (!sent) {
        finish(Ending::LineLost, QStringLiteral("전송 중에 연결이 끊겼습니다. %1%2")
                                     .arg(howFar(), serialSystemNote(m_comm.errorString())));
        return;
    }
    // Every frame is out: the last progress line says so (100 %, nothing left).
    m_allSent = true;
    showProgress();
    emit said(QStringLiteral("모든 프레임을 보냈습니다 (%1). 수신기의 응답을 1초 기다립니다.")
                  .arg(durationText(m_result.seconds)));
    setStage(Stage::Verdict);
    m_verdictTimer.start(tqm::protocol::kVerdictDelayMs);
}

ProgressSnapshot UnitRun::snapshot() const
{
    ProgressSnapshot s;
    s.framesTotal = m_map.totals.frames;
    s.bytesTotal = m_map.totals.bytes;
    if (m_sender) {
        s.frames = m_sender->framesSent();
        s.bytesOnLine =
            m_allSent ? double(s.bytesTotal) : double(m_sender->bytesSent()) - m_comm.pendingChars();
        s.seconds = m_allSent ? m_result.seconds : m_transferClock.elapsed() / 1000.0;
    }
    return s;
}

void UnitRun::showProgress()
{
    emit progressed(progressText(snapshot()));
}

void UnitRun::judge()
{
    drain();
    if (tqm::upgradeSucceeded(m_rxCount))
        finish(Ending::Success,
               QStringLiteral("업그레이드를 성공적으로 완료했습니다. (수신기의 응답 %1자)").arg(m_rxCount));
    else
        finish(
            Ending::Failure,
            QStringLiteral("업그레이드 실패입니다. 수신기에서 %1자를 받았습니다 (성공이면 %2자 또는 %3자).")
                .arg(m_rxCount)
                .arg(tqm::kSuccessLow)
                .arg(tqm::kSuccessHigh));
}

QString UnitRun::howFar() const
{
    switch (m_stage) {
    case Stage::Opening:
    case Stage::Waiting:
    case Stage::Quiet:
    case Stage::Talking:
        return QStringLiteral("수신기를 기다리는 중이었습니다 (받은 문자 %1자). 보낸 것은 없습니다.")
            .arg(m_rxCount);
    case Stage::StartDelay:
        return QStringLiteral("시작 바이트 \"y\"를 보냈고 프레임은 보내지 않았습니다.");
    case Stage::Sending: {
        const qint64 frames = m_sender ? m_sender->framesSent() : 0;
        const qint64 total = m_map.totals.frames;
        const int percent = total > 0 ? int(100 * frames / total) : 100;
        return QStringLiteral("프레임 %1/%2개 (%3%)를 보냈습니다.").arg(frames).arg(total).arg(percent);
    }
    case Stage::Verdict:
    case Stage::Done:
        return QStringLiteral("모든 프레임을 보냈고 판정 전이었습니다 (받은 문자 %1자).").arg(m_rxCount);
    }
    return {};
}

void UnitRun::finish(Ending ending, const QString &message)
{
    if (m_stage == Stage::Done)
        return;
    m_result.stage = m_stage;
    // Done from here on: closing the port cannot bring a second ending.
    m_stage = Stage::Done;
    m_waitTimer.stop();
    m_delayTimer.stop();
    m_tickTimer.stop();
    m_progressTimer.stop();
    m_verdictTimer.stop();
    m_result.message = message;
    if (ending == Ending::PortNotOpened || ending == Ending::LineLost) {
        // Why in the port's own words, before closing it forgets.
        m_result.portError = m_comm.errorKind();
        m_result.portProblem =
            serialErrorReason(m_comm.errorKind(), m_comm.errorString(), tqm::protocol::lineSettings());
    }
    m_result.receiverSaid = tqm::history::receivedText(m_heard);
    emit said(message);
    if (m_comm.PortOpen())
        m_comm.setPortOpen(false);
    m_result.lineErrors = m_comm.lineErrorCount();
    m_result.charsHeard = m_rxCount;
    m_result.ending = ending;
    m_result.exitCode = endingRow(ending).exitCode;
    if (m_result.attempted)
        record();
    emit stageChanged();
    emit finished();
}

void UnitRun::record()
{
    const EndingRow &row = endingRow(m_result.ending);
    // Only the endings an attempt can have are recorded; anything else after "y" is a lost line.
    const QString outcome = row.outcome.isEmpty() ? endingRow(Ending::LineLost).outcome : row.outcome;
    if (m_job.settings.historyPath.isEmpty()) {
        m_result.record = m_attempt.record();
        return;
    }
    const QString error = m_attempt.end(outcome, m_result.exitCode, m_result.frames, m_result.charsHeard,
                                        m_heard, m_job.settings.historyPath);
    m_result.record = m_attempt.record();
    if (!error.isEmpty()) {
        m_result.recordWarning = QStringLiteral("경고: 업그레이드 기록을 쓸 수 없습니다 (%1): %2")
                                     .arg(m_job.settings.historyPath, error);
        emit said(m_result.recordWarning);
    }
}

} // namespace tqm::desk
