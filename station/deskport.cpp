// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "station/deskport.h"

#include "desk/portworker.h"
#include "desk/unitwords.h"
#include "station/porttile.h"

#include <QPointer>

namespace station
{

using tqm::desk::Ending;
using tqm::desk::Stage;

DeskPort::DeskPort(const QString &port, const QString &title, QObject *parent)
    : QObject(parent), m_port(port), m_tile(new PortTile(port, title))
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &DeskPort::retry);
}

DeskPort::~DeskPort()
{
    m_retry.stop();
    m_worker.reset(); // interrupts the session and waits for its thread
    delete m_tile;
}

tqm::desk::PortChoice DeskPort::choice() const
{
    // Ticked from the machine's list: the device itself (on Windows a ticked "COM3" is COM3, not
    // the program's port number 3, which may lead to another device).
    return tqm::desk::listedPortChoice(m_port);
}

QString DeskPort::recordName() const
{
    return choice().name;
}

void DeskPort::countDay(const QList<tqm::history::Record> &records, const QString &program)
{
    const QString name = recordName();
    const QDate today = QDate::currentDate();
    m_succeeded = m_failed = m_interrupted = 0;
    int highest = 0;
    for (const tqm::history::Record &r : records) {
        if (r.program != program || r.port != name || r.started.toLocalTime().date() != today)
            continue;
        if (r.outcome == tqm::history::outcome::success)
            ++m_succeeded;
        else if (r.outcome == tqm::history::outcome::interrupted)
            ++m_interrupted;
        else
            ++m_failed;
        highest = std::max(highest, r.unit);
    }
    m_nextUnit = highest + 1;
    showTally();
}

void DeskPort::start(const tqm::desk::MapPtr &map, const tqm::desk::SessionSettings &settings)
{
    if (m_run != Run::Stopped)
        return;
    m_map = map;
    m_settings = settings;
    addLog(QStringLiteral("시작했습니다: %1").arg(map->fileName()));
    setRun(Run::Running);
    launch();
}

void DeskPort::launch()
{
    tqm::desk::SessionSettings s = m_settings;
    s.firstUnit = m_nextUnit;
    m_status = {};
    m_worker = std::make_unique<tqm::desk::PortWorker>(tqm::desk::PortJob{choice(), m_map, s});
    const tqm::desk::PortSession *session = &m_worker->session();
    connect(session, &tqm::desk::PortSession::statusChanged, this, &DeskPort::onStatus);
    connect(session, &tqm::desk::PortSession::said, this, &DeskPort::addLog);
    connect(session, &tqm::desk::PortSession::unitFinished, this, &DeskPort::onUnit);
    const tqm::desk::PortWorker *worker = m_worker.get();
    connect(m_worker.get(), &tqm::desk::PortWorker::finished, this, [this, worker] { sessionEnded(worker); });
    m_worker->start();
}

void DeskPort::onStatus(const tqm::desk::PortStatus &status)
{
    m_status = status;
    m_tile->showStatus(status);
}

void DeskPort::onUnit(const tqm::desk::UnitResult &r)
{
    // Only a receiver that answered is a unit of the day (it has its number and its record).
    if (!r.attempted)
        return;
    if (r.ending == Ending::Success)
        ++m_succeeded;
    else if (r.ending == Ending::Interrupted)
        ++m_interrupted;
    else
        ++m_failed;
    m_nextUnit = std::max(m_nextUnit, r.unit + 1);
    m_tile->showUnit(r);
    showTally();
    addLog(QStringLiteral("%1대째: %2 (%3)")
               .arg(r.unit)
               .arg(tqm::desk::verdictWord(r),
                    tqm::desk::verdictReason(r).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    emit unitEnded(r);
}

void DeskPort::sessionEnded(const tqm::desk::PortWorker *worker)
{
    if (m_worker.get() != worker)
        return; // a session already dealt with
    m_worker->wait();
    // The worker goes once the signal that brought us here has returned, after the reports it
    // queued before it (they are posted before this).
    std::shared_ptr<tqm::desk::PortWorker> done(m_worker.release());
    QTimer::singleShot(0, this, [done] { (void)done; });
    if (m_run == Run::Stopping || m_run == Run::Stopped) {
        addLog(QStringLiteral("중지했습니다."));
        setRun(Run::Stopped);
        return;
    }
    // The session ended by itself: the port's trouble, or a unit that lost its line. Again in 2 s.
    const tqm::desk::PortSession::Trouble &t = done->session().trouble();
    const QList<tqm::desk::UnitResult> &units = done->session().units();
    QString word, reason;
    if (t.ending != Ending::None) {
        tqm::desk::UnitResult r;
        r.ending = t.ending;
        r.portError = t.error;
        word = tqm::desk::verdictWord(r);
        reason = t.message;
    } else if (!units.isEmpty()) {
        word = tqm::desk::verdictWord(units.last());
        reason = units.last().message;
    } else {
        word = tqm::desk::endingRow(Ending::LineLost).word;
    }
    addLog(QStringLiteral("%1: %2초 후 다시 시도합니다.").arg(word).arg(kRetryMs / 1000));
    m_tile->showTrouble(word, reason, kRetryMs / 1000);
    setRun(Run::Retrying);
    m_retry.start(kRetryMs);
}

void DeskPort::retry()
{
    if (m_run != Run::Retrying)
        return;
    setRun(Run::Running);
    launch();
}

void DeskPort::stop()
{
    switch (m_run) {
    case Run::Stopped:
    case Run::Stopping:
        return;
    case Run::Retrying:
        m_retry.stop();
        addLog(QStringLiteral("중지했습니다."));
        setRun(Run::Stopped);
        return;
    case Run::Running:
        setRun(Run::Stopping);
        if (m_worker)
            m_worker->interrupt();
        return;
    }
}

void DeskPort::stopAndWait()
{
    stop();
    if (m_worker) {
        m_worker->wait();
        sessionEnded(m_worker.get());
    }
}

bool DeskPort::sending() const
{
    const Stage s = m_status.stage;
    return m_run == Run::Running && m_worker &&
           (s == Stage::StartDelay || s == Stage::Sending || s == Stage::Verdict);
}

void DeskPort::setRun(Run run)
{
    const bool wasRunning = running();
    m_run = run;
    // Stopping still counts as running for the tile: its button stays 중지 until the end.
    m_tile->setRunning(run != Run::Stopped);
    if (wasRunning != running())
        emit runningChanged();
}

void DeskPort::addLog(const QString &text)
{
    const LogLine line{QDateTime::currentDateTime(), text};
    m_log.append(line);
    while (m_log.size() > kLogLines)
        m_log.removeFirst();
    emit logged(line);
}

void DeskPort::showTally()
{
    m_tile->setTally(m_succeeded, m_failed, m_interrupted);
}

} // namespace station
