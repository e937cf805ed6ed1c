// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desk/session.h"

#include "desk/unitrun.h"
#include "desk/unitwords.h"
#include "serial/platformserialcomm.h"
#include "serial/serialcomm.h"
#include "serial/serialerrortext.h"

namespace tqm::desk
{

// Numbering starts at firstUnit but never below 1. The single-shot quiet timer calls arm() only
// when a whole quiet period passes with no character.
PortSession::PortSession(PortJob job, QObject *parent) : QObject(parent), m_job(std::move(job))
{
    m_status.port = m_job.port.name;
    m_status.framesTotal = m_job.map->totals.frames;
    m_nextUnit = std::max(1, m_job.settings.firstUnit);
    m_quietTimer.setSingleShot(true);
    m_quietTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_quietTimer, &QTimer::timeout, this, &PortSession::arm);
}

PortSession::~PortSession() = default;

QString PortSession::device() const
{
    // abortPort() may reach m_comm from another thread. After releasePort() the kept m_device
    // answers instead.
    const QMutexLocker locker(&m_commLock);
    return m_comm ? m_comm->deviceName() : m_device;
}

void PortSession::start()
{
    // Made here, in the thread the session runs in: the port's notifiers and timers live there.
    auto comm = makeSerialComm();
    comm->setSettings(tqm::protocol::lineSettings());
    if (m_job.port.commPort > 0)
        comm->setCommPort(m_job.port.commPort);
    else
        comm->setDeviceName(m_job.port.name);
    {
        const QMutexLocker locker(&m_commLock);
        m_comm = std::move(comm);
    }
    // The first unit is not armed, so UnitRun::start() opens the port itself and waits
    // firstWaitMs.
    makeUnit(false);
    if (m_stopAsked) {
        // Stopped before the port was made (the stop came before this thread ran): the unit ends
        // as interrupted without opening the port.
        m_interrupted = true;
        m_run->interrupt();
        return;
    }
    m_run->start();
}

void PortSession::releasePort()
{
    // Before end() the port may still be in use by a run or the quiet phase, so nothing is let go.
    if (!m_ended)
        return;
    const QMutexLocker locker(&m_commLock);
    if (m_comm) {
        // The name is kept before the port goes, so device() still answers afterwards.
        m_device = m_comm->deviceName();
        m_comm.reset();
    }
}

void PortSession::makeUnit(bool armed)
{
    UnitStart how;
    // The number the next receiver takes once it answers; a port that waits in vain takes none.
    how.unit = m_job.repeating() ? m_nextUnit : 0;
    how.armed = armed;
    // From the second unit on the wait is the next receivers' wait.
    how.waitMs = armed ? m_job.settings.nextWaitMs : m_job.settings.firstWaitMs;
    // The run borrows *m_comm, which stays alive until releasePort(), and that only acts after
    // end().
    m_run = std::make_unique<UnitRun>(*m_comm, m_job, how);
    connect(m_run.get(), &UnitRun::said, this, &PortSession::said);
    connect(m_run.get(), &UnitRun::progressed, this, [this](const QString &line) {
        emit progressed(line);
        publish();
    });
    connect(m_run.get(), &UnitRun::stageChanged, this, &PortSession::publish);
    // Queued: the run is destroyed there, after its own signal has returned.
    connect(m_run.get(), &UnitRun::finished, this, &PortSession::onUnitFinished, Qt::QueuedConnection);
    // The status never shows unit 0: without repeat how.unit is 0, and the status shows 1.
    m_status.unit = std::max(1, how.unit);
}

void PortSession::onUnitFinished()
{
    // The result is copied before reset() destroys the run that holds it.
    const UnitResult result = m_run->result();
    m_run.reset();
    // Under repeat, a stop while waiting for the next receiver ends the day: no unit was begun.
    const bool counts = !(m_job.repeating() && !m_units.isEmpty() && result.ending == Ending::Interrupted &&
                          !result.attempted);
    if (counts) {
        m_units.append(result);
        // Only the first unit that does not succeed sets the code. A later failure with another
        // code leaves it as it is.
        if (result.exitCode != Success && m_exitCode == Success)
            m_exitCode = result.exitCode;
        m_status.lastEnding = result.ending;
        if (result.attempted) {
            // A receiver that answered: counted by how it ended, and its number is taken.
            if (result.ending == Ending::Success)
                ++m_status.succeeded;
            else if (result.ending == Ending::Interrupted)
                ++m_status.interrupted;
            else
                ++m_status.failed;
            if (m_job.repeating()) {
                m_nextUnit = result.unit + 1;
                emit said(QStringLiteral("%1대째: %2 (성공 %3대, 실패 %4대, 중단 %5대)")
                              .arg(result.unit)
                              .arg(verdictWord(result))
                              .arg(m_status.succeeded)
                              .arg(m_status.failed)
                              .arg(m_status.interrupted));
            }
        } else if (result.ending != Ending::Interrupted) {
            // A unit that ended before any receiver answered, for a reason other than a stop,
            // becomes the session's trouble.
            m_trouble = {result.ending, result.portError, result.message};
        }
        emit unitFinished(result);
    }
    const bool receiverJudged = result.ending == Ending::Success || result.ending == Ending::Failure;
    // Only a receiver that was judged, by success or failure, leads to another wait. A stop, a
    // lost line, an unanswered wait, or a count that has reached repeat ends the port, and a
    // negative repeat sets no limit.
    if (m_interrupted || m_stopAsked || !m_job.repeating() || !moreUnits() || !receiverJudged) {
        end();
        return;
    }
    waitForQuiet();
}

void PortSession::waitForQuiet()
{
    // A stop while the port opens again ends the opening at once (abortPort()); nothing more opens.
    if (m_stopAsked || !m_comm->setPortOpen(true)) {
        // An aborted opening is a stop; any other failure to reopen is a port that did not open.
        // The exit code is set only if no earlier unit failed.
        if (m_stopAsked || m_comm->errorKind() == SerialError::Aborted) {
            emit said(QStringLiteral("중단했습니다. 다음 수신기를 기다리는 중이었습니다."));
            end();
            return;
        }
        emit said(m_comm->errorMessage());
        m_trouble = {Ending::PortNotOpened, m_comm->errorKind(), m_comm->errorMessage()};
        if (m_exitCode == Success)
            m_exitCode = PortNotOpened;
        end();
        return;
    }
    m_quietPhase = true;
    m_talkWarned = false;
    // The clock runs from the start of the wait and is never restarted by characters, so it
    // measures how long the finished receiver has kept talking.
    m_quietClock.start();
    // The connections are kept so that arm() or end() can drop them.
    m_quietConnection = connect(m_comm.get(), &SerialComm::OnComm, this, &PortSession::onQuietChars);
    m_lostConnection = connect(m_comm.get(), &SerialComm::portLost, this, [this] {
        const QString message = QStringLiteral("연결이 끊겼습니다. 다음 수신기를 기다리는 중이었습니다.%1")
                                    .arg(serialSystemNote(m_comm->errorString()));
        emit said(message);
        m_trouble = {Ending::LineLost, m_comm->errorKind(), message};
        if (m_exitCode == Success)
            m_exitCode = LineLost;
        m_status.lastEnding = Ending::LineLost;
        end();
    });
    emit said(QStringLiteral("선로가 %1초 동안 조용해지면 %2대째 수신기를 기다립니다.")
                  .arg(m_job.settings.quietMs / 1000)
                  .arg(m_nextUnit));
    m_quietTimer.start(m_job.settings.quietMs);
    // Characters already waiting are drained at once and restart the timer.
    onQuietChars();
    publish();
}

void PortSession::onQuietChars()
{
    std::int16_t heard = 0;
    tqm::protocol::drainInto(*m_comm, heard);
    // An empty read neither restarts the timer nor warns.
    if (heard == 0)
        return;
    // Any character: the finished receiver is still there; the quiet time starts again.
    m_quietTimer.start(m_job.settings.quietMs);
    // The warning comes once, and only after a full quiet period has passed while characters still
    // come. With quietMs 3000, characters at 1 s and 2 s only restart the timer, but one at 3.5 s
    // warns.
    if (!m_talkWarned && m_quietClock.elapsed() >= m_job.settings.quietMs) {
        m_talkWarned = true;
        emit said(QStringLiteral(
                      "끝난 수신기가 아직 문자를 보내고 있습니다. 끝난 수신기의 연결을 끊으십시오: 선로가 "
                      "%1초 동안 조용해야 다음 수신기를 기다립니다.")
                      .arg(m_job.settings.quietMs / 1000));
        publish();
    }
}

void PortSession::arm()
{
    // The quiet handlers must go before the new run connects its own drain to OnComm; otherwise
    // they would take characters the run counts.
    disconnect(m_quietConnection);
    disconnect(m_lostConnection);
    m_quietPhase = false;
    // The port is already open, so this armed unit skips opening and waits nextWaitMs.
    makeUnit(true);
    m_run->start();
}

void PortSession::interrupt()
{
    m_interrupted = true;
    // During a run the run ends itself; its queued finished reaches onUnitFinished(), which sees
    // m_interrupted and ends the port. Outside a run and the quiet phase only the flag is set.
    if (m_run) {
        m_run->interrupt();
        return;
    }
    if (m_quietPhase) {
        m_comm->abort();
        emit said(QStringLiteral("중단했습니다. 다음 수신기를 기다리는 중이었습니다."));
        end();
    }
}

void PortSession::abortPort()
{
    // The flag is set before the lock is taken, so a start() or waitForQuiet() that has not made
    // or opened the port yet still sees the stop.
    m_stopAsked = true;
    const QMutexLocker locker(&m_commLock);
    if (m_comm)
        m_comm->abort();
}

void PortSession::end()
{
    // end() can be reached from several paths, such as a lost line during the quiet wait or a
    // stop; only the first call acts, so finished is emitted once.
    if (m_ended)
        return;
    m_ended = true;
    m_quietTimer.stop();
    disconnect(m_quietConnection);
    disconnect(m_lostConnection);
    m_quietPhase = false;
    if (m_comm->PortOpen())
        m_comm->setPortOpen(false);
    if (!m_job.repeating() && !m_units.isEmpty())
        m_exitCode = m_units.last().exitCode;
    m_status.exitCode = m_exitCode;
    publish();
    emit finished();
}

void PortSession::publish()
{
    if (m_run) {
        m_status.stage = m_run->stage();
        const ProgressSnapshot s = m_run->snapshot();
        const ProgressFigures f = progressFigures(s);
        const bool moving = m_status.stage == Stage::Sending || m_status.stage == Stage::Verdict;
        m_status.frames = s.frames;
        // The figures are shown only while frames move or a verdict is awaited; in other stages
        // they read 0.
        m_status.percent = moving ? f.percent : 0;
        m_status.bytesPerSecond = moving ? f.bytesPerSecond : 0;
        m_status.secondsLeft = moving ? f.secondsLeft : 0;
        // Without a run the stage follows the quiet phase, or Done once ended; before any of these
        // it keeps its last value.
        m_status.countdown = m_run->countdown();
    } else if (m_quietPhase) {
        m_status.stage = m_talkWarned ? Stage::Talking : Stage::Quiet;
    } else if (m_ended) {
        m_status.stage = Stage::Done;
    }
    emit statusChanged(m_status);
}

} // namespace tqm::desk
