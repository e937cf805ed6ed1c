// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desk/portrun.h"

#include "desk/interruptwatch.h"

#include <QEventLoop>

namespace tqm::desk
{

PortRun::PortRun(const QList<PortChoice> &ports, const MapPtr &map, const SessionSettings &settings,
                 QObject *parent)
    : QObject(parent)
{
    for (const PortChoice &port : ports) {
        m_ports.push_back(std::make_unique<PortWorker>(PortJob{port, map, settings}));
        const PortWorker *worker = m_ports.back().get();
        // The name is copied so that the lambdas do not hold a reference into the caller's list.
        const QString name = port.name;
        connect(&worker->session(), &PortSession::said, this,
                [this, name](const QString &line) { emit said(name, line); });
        connect(&worker->session(), &PortSession::progressed, this,
                [this, name](const QString &line) { emit progressed(name, line); });
        // Each worker's finished counts down once; finished() is emitted when the last port ends.
        connect(worker, &PortWorker::finished, this, [this] {
            if (--m_running == 0)
                emit finished();
        });
    }
    // Set only after every worker is made; no worker is started here, so no count-down can come
    // before it.
    m_running = qsizetype(m_ports.size());
}

PortRun::~PortRun() = default;

void PortRun::exec()
{
    QEventLoop loop;
    connect(this, &PortRun::finished, &loop, &QEventLoop::quit);
    // The watch lives only during exec(), so the signal handling is in place only while the ports
    // run, and the previous handling returns when it is destroyed.
    InterruptWatch watch;
    connect(&watch, &InterruptWatch::interrupted, &loop, [this] {
        emit interrupted();
        for (const auto &p : m_ports)
            p->interrupt();
    });
    // With no ports, or all ended before exec(), finished() has already passed or will never come,
    // so the loop would not return.
    if (m_running > 0)
        loop.exec();
    // A worker's finished comes from its thread's end, which may still be winding down; waiting
    // here makes sure every thread is gone.
    for (const auto &p : m_ports)
        p->wait();
}

int PortRun::exitCode() const
{
    for (const auto &p : m_ports) {
        if (p->session().exitCode() != Success)
            return p->session().exitCode();
    }
    return Success;
}

} // namespace tqm::desk
