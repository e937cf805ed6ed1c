// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desk/portworker.h"

#include <QFileInfo>

namespace tqm::desk
{

PortWorker::PortWorker(PortJob job, QObject *parent)
    : QObject(parent), m_session(std::make_unique<PortSession>(std::move(job)))
{
    qRegisterMetaType<tqm::desk::PortStatus>();
    qRegisterMetaType<tqm::desk::UnitResult>();
    m_status = m_session->status();
    // The system's name of the thread (top -H, /proc): the device's last part, "COM1", "ttyUSB0".
    m_thread.setObjectName(QFileInfo(m_session->port().name).fileName());
    m_session->moveToThread(&m_thread);
    connect(m_session.get(), &PortSession::statusChanged, this,
            [this](const PortStatus &s) { m_status = s; });
    // In the session's thread, after its last signal: the port goes there, the session comes home.
    connect(
        m_session.get(), &PortSession::finished, m_session.get(),
        [this] {
            m_session->releasePort();
            m_session->moveToThread(this->thread());
            m_thread.quit();
        },
        Qt::QueuedConnection);
    connect(&m_thread, &QThread::finished, this, &PortWorker::finished);
}

PortWorker::~PortWorker()
{
    if (m_thread.isRunning()) {
        interrupt();
        m_thread.wait();
    }
}

void PortWorker::start()
{
    if (m_thread.isRunning() || m_thread.isFinished())
        return;
    m_thread.start();
    QMetaObject::invokeMethod(m_session.get(), &PortSession::start, Qt::QueuedConnection);
}

void PortWorker::interrupt()
{
    if (!m_thread.isRunning())
        return;
    m_session->abortPort();
    QMetaObject::invokeMethod(m_session.get(), &PortSession::interrupt, Qt::QueuedConnection);
}

void PortWorker::wait()
{
    m_thread.wait();
}

} // namespace tqm::desk
