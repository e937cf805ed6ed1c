// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "portsession.h"

#include "exitcodes.h"
#include "progress.h"
#include "receiverprotocol.h"
#include "serialerrortext.h"
#include "upgraderun.h"

#include <QJsonArray>

namespace sender
{

namespace
{
// An Idle run is shown as Opening. Done, and any value the switch does not list, falls through to
// Done.
PortStatus::Stage statusStage(UpgradeRun::Stage stage)
{
    switch (stage) {
    case UpgradeRun::Stage::Idle:
        return PortStatus::Stage::Opening;
    case UpgradeRun::Stage::WaitingForReceiver:
        return PortStatus::Stage::Waiting;
    case UpgradeRun::Stage::StartDelay:
        return PortStatus::Stage::StartDelay;
    case UpgradeRun::Stage::Sending:
        return PortStatus::Stage::Sending;
    case UpgradeRun::Stage::Verdict:
        return PortStatus::Stage::Verdict;
    case UpgradeRun::Stage::Done:
        break;
    }
    return PortStatus::Stage::Done;
}
} // namespace

// The options, port, lines and attempt are held by reference, so they must outlive the session.
// The port is addressed by its COM number when positive, else by name. m_current and m_status are
// seeded so status() and toJson() already name the port before any unit ends.
PortSession::PortSession(const SenderOptions &options, const PortChoice &port,
                         const std::vector<std::string> &lines, std::int16_t lineCount,
                         const RunSummary &base, const AttemptContext &attempt, int progressIntervalMs,
                         QObject *parent)
    : QObject(parent), m_options(options), m_port(port), m_lines(lines), m_lineCount(lineCount), m_base(base),
      m_attempt(attempt), m_progressIntervalMs(progressIntervalMs)
{
    m_comm.setSettings(tqm::protocol::lineSettings());
    if (port.commPort > 0)
        m_comm.setCommPort(port.commPort);
    else
        m_comm.setDeviceName(port.name);
    m_current = m_base;
    m_current.port = port.name;
    m_current.device = m_comm.deviceName();
    m_status.port = port.name;
    m_status.framesTotal = base.framesTotal;
    // Each character heard during the quiet phase restarts this one-shot timer; its timeout is the
    // only thing that arms the next unit.
    m_quietTimer.setSingleShot(true);
    m_quietTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_quietTimer, &QTimer::timeout, this, &PortSession::arm);
}

PortSession::~PortSession() = default;

void PortSession::start()
{
    startUnit(false);
}

void PortSession::startUnit(bool armed)
{
    // Every unit starts from m_base, so no figure carries over from the previous unit. Under
    // repeat the unit number is the count of recorded units plus one (two recorded makes this the
    // 3rd); in a single run it stays 0.
    m_current = m_base;
    m_current.port = m_port.name;
    m_current.unit = repeating() ? int(m_units.size()) + 1 : 0;
    m_run =
        std::make_unique<UpgradeRun>(m_comm, m_options, m_port, m_lines, m_lineCount, m_current, m_attempt);
    m_run->setProgressIntervalMs(m_progressIntervalMs);
    if (armed) {
        // From the second unit on the wait has no limit unless --wait says so.
        m_run->setArmed(true);
        // Zero is passed when --wait was not given.
        m_run->setWaitMs(m_options.waitGiven ? m_options.waitSeconds * 1000 : 0);
    }
    connect(m_run.get(), &UpgradeRun::said, this, &PortSession::said);
    connect(m_run.get(), &UpgradeRun::progressed, this, [this](const QString &line) {
        emit progressed(line);
        publish();
    });
    connect(m_run.get(), &UpgradeRun::stageChanged, this, &PortSession::publish);
    // Queued: the run is destroyed there, after its own signal has returned.
    connect(m_run.get(), &UpgradeRun::finished, this, &PortSession::unitFinished, Qt::QueuedConnection);
    // The table shows unit 1 even for a single run, whose m_current.unit is 0.
    m_status.unit = std::max(1, m_current.unit);
    m_run->start();
}

void PortSession::unitFinished(int exitCode)
{
    // Read before reset() destroys the run.
    const bool attempted = m_run->attempted();
    m_run.reset();
    // Under --repeat, Ctrl+C while waiting for the next receiver ends the day: no unit was begun.
    const bool counts =
        !(repeating() && m_current.unit > 1 && m_current.verdict == Verdict::Interrupted && !attempted);
    if (counts) {
        m_units.append(m_current);
        // m_exitCode keeps the first non-success code and ignores later ones.
        if (exitCode != Success && m_exitCode == Success)
            m_exitCode = exitCode;
        m_status.lastVerdict = m_current.verdict;
        (exitCode == Success ? m_status.succeeded : m_status.failed) += 1;
        if (repeating())
            emit said(QStringLiteral("%1대째: %2 (성공 %3대, 실패 %4대)")
                          .arg(m_current.unit)
                          .arg(exitCode == Success ? QStringLiteral("성공") : QStringLiteral("실패"))
                          .arg(m_status.succeeded)
                          .arg(m_status.failed));
    }
    // Only a Success or Failure verdict from the receiver lets the session go on; a LineLost unit
    // ends it even with units left.
    const bool receiverJudged =
        m_current.verdict == Verdict::Success || m_current.verdict == Verdict::Failure;
    if (m_interrupted || !repeating() || !moreUnits() || !receiverJudged) {
        end();
        return;
    }
    waitForQuiet();
}

void PortSession::waitForQuiet()
{
    // If the port cannot be opened, PortNotOpened is recorded unless an earlier failure is already
    // kept, and the session ends.
    if (!m_comm.setPortOpen(true)) {
        emit said(m_comm.errorMessage());
        if (m_exitCode == Success)
            m_exitCode = PortNotOpened;
        end();
        return;
    }
    m_quietPhase = true;
    m_talkWarned = false;
    // Measures from the start of the quiet phase; only the warning uses it, while the timer alone
    // decides arming.
    m_quietClock.start();
    // The connections are kept so that arm() and end() can drop them.
    m_quietConnection = connect(&m_comm, &SerialComm::OnComm, this, &PortSession::onQuietChars);
    m_lostConnection = connect(&m_comm, &SerialComm::portLost, this, [this] {
        emit said(QStringLiteral("연결이 끊겼습니다. 다음 수신기를 기다리는 중이었습니다.%1")
                      .arg(serialSystemNote(m_comm.errorString())));
        if (m_exitCode == Success)
            m_exitCode = LineLost;
        end();
    });
    emit said(QStringLiteral("선로가 %1초 동안 조용해지면 %2대째 수신기를 기다립니다.")
                  .arg(m_options.quietSeconds)
                  .arg(m_units.size() + 1));
    m_quietTimer.start(m_options.quietSeconds * 1000);
    // Called once at once to drain characters already waiting, which restarts the timer if there
    // are any.
    onQuietChars();
    publish();
}

void PortSession::onQuietChars()
{
    std::int16_t heard = 0;
    // drainInto leaves the number of characters read in `heard`.
    tqm::protocol::drainInto(m_comm, heard);
    if (heard == 0)
        return;
    // Any character: the finished receiver is still there; the quiet time starts again.
    m_quietTimer.start(m_options.quietSeconds * 1000);
    // Warns at most once per quiet phase, and only after chars keep coming a full quiet period in.
    // With --quiet 5, chars at 2 s just restart the timer; chars at 6 s also warn.
    if (!m_talkWarned && m_quietClock.elapsed() >= m_options.quietSeconds * 1000) {
        m_talkWarned = true;
        emit said(QStringLiteral(
                      "끝난 수신기가 아직 문자를 보내고 있습니다. 끝난 수신기의 연결을 끊으십시오: 선로가 "
                      "%1초 동안 조용해야 다음 수신기를 기다립니다.")
                      .arg(m_options.quietSeconds));
        publish();
    }
}

void PortSession::arm()
{
    // The quiet-phase reads are dropped first, so onQuietChars does not consume the new run's
    // characters.
    disconnect(m_quietConnection);
    disconnect(m_lostConnection);
    m_quietPhase = false;
    startUnit(true);
}

// With a run, the run ends itself and unitFinished sees m_interrupted and ends the session. In the
// quiet phase the port is aborted and the session ends here. Otherwise only the flag is set.
void PortSession::interrupt()
{
    m_interrupted = true;
    if (m_run) {
        m_run->interrupt();
        return;
    }
    if (m_quietPhase) {
        m_comm.abort();
        emit said(QStringLiteral("중단했습니다. 다음 수신기를 기다리는 중이었습니다."));
        end();
    }
}

void PortSession::end()
{
    // end() is reachable from unitFinished, portLost, interrupt and a failed reopen; the guard
    // makes finished() fire once.
    if (m_ended)
        return;
    m_ended = true;
    m_quietTimer.stop();
    disconnect(m_quietConnection);
    disconnect(m_lostConnection);
    m_quietPhase = false;
    if (m_comm.PortOpen())
        m_comm.setPortOpen(false);
    // A single run's code is its one unit's own, replacing any value set while it ran.
    if (!repeating() && !m_units.isEmpty())
        m_exitCode = m_units.last().exitCode;
    m_status.exitCode = m_exitCode;
    publish();
    emit finished();
}

// Stage and figures come from the live run when there is one, with figures zeroed outside moving
// stages. The quiet phase shows Talking once warned; any other case keeps the last stage.
void PortSession::publish()
{
    if (m_run) {
        m_status.stage = statusStage(m_run->stage());
        const ProgressSnapshot s = m_run->snapshot();
        const ProgressFigures f = progressFigures(s);
        const bool moving =
            m_status.stage == PortStatus::Stage::Sending || m_status.stage == PortStatus::Stage::Verdict;
        m_status.frames = s.frames;
        m_status.percent = moving ? f.percent : 0;
        m_status.bytesPerSecond = moving ? f.bytesPerSecond : 0;
        m_status.secondsLeft = moving ? f.secondsLeft : 0;
    } else if (m_quietPhase) {
        m_status.stage = m_talkWarned ? PortStatus::Stage::Talking : PortStatus::Stage::Quiet;
    } else if (m_ended) {
        m_status.stage = PortStatus::Stage::Done;
    }
    emit statusChanged(m_status);
}

QJsonObject PortSession::toJson() const
{
    // Uses the last recorded unit, or m_current when none was recorded.
    QJsonObject o = (m_units.isEmpty() ? m_current : m_units.last()).toJson();
    if (!repeating())
        return o;
    QJsonArray units;
    for (const RunSummary &unit : m_units)
        units.append(unit.toJson());
    o.insert(QStringLiteral("units"), units);
    o.insert(QStringLiteral("succeeded"), m_status.succeeded);
    o.insert(QStringLiteral("failed"), m_status.failed);
    // Replaces the last unit's exit_code with the session's first failure.
    o.insert(QStringLiteral("exit_code"), m_exitCode);
    return o;
}

} // namespace sender
