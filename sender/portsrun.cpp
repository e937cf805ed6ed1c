// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "portsrun.h"

#include "exitcodes.h"
#include "interruptwatch.h"
#include "portsession.h"
#include "progress.h"
#include "terminal.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QThread>
#include <QTimer>
#include <memory>

namespace sender
{

namespace
{
constexpr int kRedrawMs = 250;         // the live table, a terminal's progress line
constexpr int kPlainProgressMs = 5000; // progress lines into a file or pipe

QString stageText(PortStatus::Stage stage)
{
    switch (stage) {
    case PortStatus::Stage::Opening:
        return QStringLiteral("여는 중");
    case PortStatus::Stage::Waiting:
        return QStringLiteral("수신기 대기");
    case PortStatus::Stage::StartDelay:
        return QStringLiteral("시작 대기");
    case PortStatus::Stage::Sending:
        return QStringLiteral("전송 중");
    case PortStatus::Stage::Verdict:
        return QStringLiteral("판정 대기");
    case PortStatus::Stage::Quiet:
        return QStringLiteral("조용해지기 대기");
    case PortStatus::Stage::Talking:
        return QStringLiteral("수신기를 분리하십시오");
    case PortStatus::Stage::Done:
        return QStringLiteral("끝");
    }
    return {};
}

QString verdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Success:
        return QStringLiteral("성공");
    case Verdict::Failure:
        return QStringLiteral("업그레이드 실패");
    case Verdict::PortNotOpened:
        return QStringLiteral("포트를 열 수 없음");
    case Verdict::NotReady:
        return QStringLiteral("수신기 응답 없음");
    case Verdict::LineLost:
        return QStringLiteral("연결 끊김");
    case Verdict::Interrupted:
        return QStringLiteral("중단됨");
    default:
        return QStringLiteral("-");
    }
}

// Left-aligned in `width` terminal columns (Hangul takes two).
QString cell(const QString &text, int width)
{
    return text + QString(std::max(0, width - Terminal::displayWidth(text)), QLatin1Char(' '));
}

QString tableRow(const PortStatus &s, bool repeat, int portWidth)
{
    const bool moving = s.stage == PortStatus::Stage::Sending || s.stage == PortStatus::Stage::Verdict;
    QString row = cell(s.port, portWidth);
    if (repeat)
        row += cell(QStringLiteral("%1대째").arg(s.unit), 7);
    row += cell(stageText(s.stage), 22);
    row += cell(moving ? QStringLiteral("%1%").arg(s.percent, 3) : QStringLiteral("   -"), 6);
    row += cell(moving ? QStringLiteral("%1/%2").arg(s.frames).arg(s.framesTotal) : QStringLiteral("-"), 12);
    row += cell(moving ? QStringLiteral("%1 B/s").arg(qRound64(s.bytesPerSecond)) : QStringLiteral("-"), 10);
    row += cell(moving ? durationText(s.secondsLeft) : QStringLiteral("-"), 8);
    if (repeat)
        row += QStringLiteral("성공 %1 실패 %2").arg(s.succeeded).arg(s.failed);
    else
        row += verdictText(s.lastVerdict);
    return row;
}

QStringList table(const QList<PortStatus> &statuses, bool repeat)
{
    int portWidth = 8;
    for (const PortStatus &s : statuses)
        portWidth = std::max(portWidth, Terminal::displayWidth(s.port) + 2);
    QString head = cell(QStringLiteral("포트"), portWidth);
    if (repeat)
        head += cell(QStringLiteral("수신기"), 7);
    head += cell(QStringLiteral("단계"), 22) + cell(QStringLiteral("  %"), 6) +
            cell(QStringLiteral("프레임"), 12) + cell(QStringLiteral("속도"), 10) +
            cell(QStringLiteral("남은"), 8) + QStringLiteral("결과");
    QStringList lines{head};
    for (const PortStatus &s : statuses)
        lines.append(tableRow(s, repeat, portWidth));
    return lines;
}

// The summary row of a port: how it ended, and under --repeat its day.
QString summaryRow(const PortStatus &s, const QList<QJsonObject> &units, bool repeat, int exitCode)
{
    if (!repeat)
        return QStringLiteral("%1: %2 (종료 코드 %3)").arg(s.port, verdictText(s.lastVerdict)).arg(exitCode);
    QString row = QStringLiteral("%1: 수신기 %2대, 성공 %3대, 실패 %4대")
                      .arg(s.port)
                      .arg(units.size())
                      .arg(s.succeeded)
                      .arg(s.failed);
    for (const QJsonObject &unit : units) {
        if (unit.value(QStringLiteral("exit_code")).toInt() != Success) {
            row += QStringLiteral(" (처음 실패: %1대째, %2)")
                       .arg(unit.value(QStringLiteral("unit")).toInt())
                       .arg(unit.value(QStringLiteral("verdict")).toString());
            break;
        }
    }
    return row + QStringLiteral(" (종료 코드 %1)").arg(exitCode);
}

QList<QJsonObject> unitsOf(const QJsonObject &port)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : port.value(QStringLiteral("units")).toArray())
        out.append(v.toObject());
    return out;
}

int firstFailure(const QList<int> &codes)
{
    for (int code : codes) {
        if (code != Success)
            return code;
    }
    return Success;
}

// One port in the same thread: the messages and the progress line exactly as a single run has
// always shown them.
int runOnePort(const SenderOptions &o, const std::vector<std::string> &lines, std::int16_t lineCount,
               const RunSummary &base, const AttemptContext &attempt, Terminal &terminal, QJsonValue &json)
{
    PortSession session(o, o.ports.first(), lines, lineCount, base, attempt,
                        terminal.interactive() ? kRedrawMs : kPlainProgressMs);
    InterruptWatch watch;
    QEventLoop loop;
    QObject::connect(&session, &PortSession::said, &loop, [&](const QString &line) { terminal.say(line); });
    QObject::connect(&session, &PortSession::progressed, &loop,
                     [&](const QString &line) { terminal.progress(line); });
    QObject::connect(&watch, &InterruptWatch::interrupted, &loop, [&] {
        terminal.afterInterrupt();
        session.interrupt();
    });
    QObject::connect(&session, &PortSession::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(0, &session, &PortSession::start);
    loop.exec();
    const QJsonObject summary = session.toJson();
    if (o.repeat != 0)
        terminal.say(summaryRow(session.status(), unitsOf(summary), true, session.exitCode()));
    json = summary;
    return session.exitCode();
}

// A port on a thread of its own. The session is made, run and destroyed in that thread; this
// thread talks to it only through queued calls on `anchor`, which lives there.
struct PortThread {
    QThread thread;
    std::unique_ptr<QObject> anchor = std::make_unique<QObject>();
    PortSession *session = nullptr; // used only in `thread`
    PortStatus status;              // the latest, in this thread
    // Written in `thread` before it ends, read here after.
    QJsonObject json;
    int exitCode = Success;
};

} // namespace

int runPorts(const SenderOptions &o, const std::vector<std::string> &lines, std::int16_t lineCount,
             const RunSummary &base, const AttemptContext &attempt, Terminal &terminal, QJsonValue &json)
{
    if (o.ports.size() == 1)
        return runOnePort(o, lines, lineCount, base, attempt, terminal, json);

    qRegisterMetaType<sender::PortStatus>();
    const bool live = terminal.interactive();
    const bool repeat = o.repeat != 0;
    QEventLoop loop;
    QObject hub; // this thread's end of every connection
    std::vector<std::unique_ptr<PortThread>> ports;
    qsizetype running = o.ports.size();

    const auto statuses = [&ports] {
        QList<PortStatus> out;
        for (const auto &p : ports)
            out.append(p->status);
        return out;
    };

    for (const PortChoice &choice : o.ports) {
        auto owned = std::make_unique<PortThread>();
        PortThread *p = owned.get();
        ports.push_back(std::move(owned));
        p->status.port = choice.name;
        p->status.framesTotal = base.framesTotal;
        // The system's name of the thread (top -H, /proc): the device's last part, "COM1", "ttyUSB0".
        p->thread.setObjectName(QFileInfo(choice.name).fileName());
        p->anchor->moveToThread(&p->thread);
        QObject::connect(&p->thread, &QThread::finished, &hub, [&] {
            if (--running == 0)
                loop.quit();
        });
        p->thread.start();
        const PortChoice *port = &choice;
        QMetaObject::invokeMethod(
            p->anchor.get(),
            [&, p, port] {
                p->session = new PortSession(o, *port, lines, lineCount, base, attempt,
                                             live ? kRedrawMs : kPlainProgressMs);
                QObject::connect(p->session, &PortSession::said, &hub,
                                 [&terminal, port](const QString &line) {
                                     terminal.say(QStringLiteral("%1: %2").arg(port->name, line));
                                 });
                // Into a file or pipe: the countdown and a progress line every few seconds, as a
                // single run writes them; on a terminal the table shows them.
                QObject::connect(p->session, &PortSession::progressed, &hub,
                                 [&terminal, port, live](const QString &line) {
                                     if (!live)
                                         terminal.say(QStringLiteral("%1: %2").arg(port->name, line));
                                 });
                QObject::connect(p->session, &PortSession::statusChanged, &hub,
                                 [p](const PortStatus &status) { p->status = status; });
                QObject::connect(
                    p->session, &PortSession::finished, p->anchor.get(),
                    [p] {
                        p->json = p->session->toJson();
                        p->exitCode = p->session->exitCode();
                        delete p->session;
                        p->session = nullptr;
                        p->thread.quit();
                    },
                    Qt::QueuedConnection);
                p->session->start();
            },
            Qt::QueuedConnection);
    }

    InterruptWatch watch;
    QObject::connect(&watch, &InterruptWatch::interrupted, &hub, [&] {
        terminal.afterInterrupt();
        for (const auto &p : ports) {
            QMetaObject::invokeMethod(
                p->anchor.get(),
                [p = p.get()] {
                    if (p->session)
                        p->session->interrupt();
                },
                Qt::QueuedConnection);
        }
    });
    QTimer redraw;
    if (live) {
        QObject::connect(&redraw, &QTimer::timeout, &hub, [&] { terminal.block(table(statuses(), repeat)); });
        redraw.start(kRedrawMs);
        terminal.block(table(statuses(), repeat));
    }
    loop.exec();
    redraw.stop();
    for (const auto &p : ports)
        p->thread.wait();
    if (live) {
        terminal.block(table(statuses(), repeat));
        terminal.endBlock();
    }

    QJsonArray array;
    QList<int> codes;
    for (const auto &p : ports) {
        terminal.say(summaryRow(p->status, unitsOf(p->json), repeat, p->exitCode));
        array.append(p->json);
        codes.append(p->exitCode);
    }
    json = array;
    return firstFailure(codes);
}

} // namespace sender
