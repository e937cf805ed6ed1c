// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desk/portworker.h"

#include <QFileInfo>

namespace tqm::desk
{

PortWorker::PortWorker(const PortChoice &port, MapPtr map, const SessionSettings &settings, QObject *parent)
    : QObject(parent), m_port(port), m_map(std::move(map)), m_settings(settings)
{
    qRegisterMetaType<tqm::desk::PortStatus>();
    qRegisterMetaType<tqm::desk::UnitResult>();
    m_status.port = port.name;
    m_status.framesTotal = m_map->totals.frames;
    // The system's name of the thread (top -H, /proc): the device's last part, "COM1", "ttyUSB0".
    m_thread.setObjectName(QFileInfo(port.name).fileName());
    m_anchor->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, this, [this] {
        m_exitCode = m_threadExitCode;
        m_done = true;
        emit finished();
    });
}

PortWorker::~PortWorker()
{
    if (m_thread.isRunning()) {
        interrupt();
        m_thread.wait();
    }
    // The anchor belongs to the ended thread; deleting it from here is safe now.
}

void PortWorker::start()
{
    if (m_started)
        return;
    m_started = true;
    m_thread.start();
    QMetaObject::invokeMethod(
        m_anchor.get(),
        [this] {
            {
                const QMutexLocker locker(&m_sessionLock);
                m_session = new PortSession(m_port, m_map, m_settings);
            }
            connect(m_session, &PortSession::said, this, &PortWorker::said);
            connect(m_session, &PortSession::progressed, this, &PortWorker::progressed);
            connect(m_session, &PortSession::statusChanged, this, [this](const PortStatus &status) {
                m_status = status;
                emit statusChanged(status);
            });
            connect(m_session, &PortSession::unitFinished, this, [this](const UnitResult &result) {
                m_units.append(result);
                emit unitFinished(result);
            });
            connect(
                m_session, &PortSession::finished, m_anchor.get(),
                [this] {
                    m_threadExitCode = m_session->exitCode();
                    const QMutexLocker locker(&m_sessionLock);
                    delete m_session;
                    m_session = nullptr;
                    m_thread.quit();
                },
                Qt::QueuedConnection);
            m_session->start();
        },
        Qt::QueuedConnection);
}

void PortWorker::interrupt()
{
    {
        const QMutexLocker locker(&m_sessionLock);
        if (m_session)
            m_session->abortPort();
    }
    QMetaObject::invokeMethod(
        m_anchor.get(),
        [this] {
            if (m_session)
                m_session->interrupt();
        },
        Qt::QueuedConnection);
}

void PortWorker::wait()
{
    m_thread.wait();
}

} // namespace tqm::desk
