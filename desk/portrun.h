// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/portworker.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

namespace tqm::desk
{

// One map sent on several ports side by side until every port has ended: a PortWorker a port, all
// made, started and ended in the owner's thread. Every port's lines come with its name, in the
// owner's thread. Connect, start every port, then exec().
class PortRun : public QObject
{
    Q_OBJECT
  public:
    PortRun(const QList<PortChoice> &ports, const MapPtr &map, const SessionSettings &settings,
            QObject *parent = nullptr);
    ~PortRun() override;

    const std::vector<std::unique_ptr<PortWorker>> &ports() const { return m_ports; }
    // Runs the event loop until every port has ended and its thread is gone. Ctrl+C, SIGTERM or
    // SIGHUP stop every port at once (interrupted() comes first).
    void exec();
    // 0 when every unit on every port succeeded, else the first failure's code by port order.
    int exitCode() const;

  signals:
    // A port's message line, and its progress or countdown line (a terminal shows it in place).
    void said(const QString &port, const QString &line);
    void progressed(const QString &port, const QString &line);
    void interrupted();
    // Every port has ended.
    void finished();

  private:
    std::vector<std::unique_ptr<PortWorker>> m_ports;
    qsizetype m_running = 0;
};

} // namespace tqm::desk
