// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The station's figures against simulated receivers, in one run:
//   ports  Sixteen ports at once in the station's window and the same ports in one tqm5150-send,
//          one after the other, in rounds that turn the order: every byte right at every
//          receiver, each port's line rate after the lead, CPU time per frame and port of each
//          (the sender is the floor), and the lateness of a 10 ms timer on the window's thread
//          while the frames go (how long input would wait).
//   week   A desk's week: 200 units over eight ports, short maps, receivers in a row, some failing,
//          some pulled mid-transfer, one that keeps talking after its upgrade: the records and
//          their unit numbers per port, the tiles' tallies against the history, every receiver's
//          frames, and the open descriptors and resident memory after the 20th and the 200th unit.
// Run by hand:  bench_station [--ports N] [--frames N] [--rounds N] [--per-port N] [--only ports|week]
// (QT_QPA_PLATFORM=offscreen without a display; the simulator and the sender are taken from the
// build folder beside this program).
#include "history/upgradehistory.h"
#include "station/deskport.h"
#include "station/historypage.h"
#include "station/porttile.h"
#include "station/stationwindow.h"
#include "tests/common/testmaps.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace
{

constexpr double kLineBytesPerSecond = 1920.0; // 19200 baud, ten bits a character
constexpr int kLead = 512; // the port's transmit buffer reaches a pseudo-terminal's reader at once
constexpr int kStartDelayMs = 500;

QString g_bin; // the build folder

double cpuSeconds(int who)
{
    rusage u{};
    ::getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int openDescriptors()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const auto m =
        QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+)")).match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLong() : 0;
}

// Runs the event loop until `done` holds or `limitMs` passes; true when it held.
bool runUntil(const std::function<bool()> &done, int limitMs)
{
    if (done())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    bool held = false;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        held = done();
        if (held || clock.elapsed() > limitMs)
            loop.quit();
    });
    check.start(50);
    loop.exec();
    return held;
}

// One simulated receiver (or several in a row) behind a pseudo-terminal link.
class Sim
{
  public:
    Sim(const QString &dir, const QString &name, const QStringList &extra)
        : m_link(dir + QLatin1Char('/') + name), m_report(m_link + QStringLiteral(".json")),
          m_image(m_link + QStringLiteral(".hex"))
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(m_link + QStringLiteral(".log")); // what it did, when something fails
        m_process.start(g_bin + QStringLiteral("/sim/tqm5150-sim"),
                        QStringList{QStringLiteral("--link"), m_link, QStringLiteral("--boot-delay"),
                                    QStringLiteral("0.2"), QStringLiteral("--report"), m_report,
                                    QStringLiteral("--image"), m_image} +
                            extra);
        m_process.waitForStarted();
        runUntil([this] { return QFileInfo(m_link).isSymLink(); }, 5000);
    }
    ~Sim() { stop(); }
    // Ends the simulator and reads its report.
    QJsonObject stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(10000);
            QFile f(m_report);
            if (f.open(QIODevice::ReadOnly))
                m_result = QJsonDocument::fromJson(f.readAll()).object();
        }
        return m_result;
    }
    QString link() const { return m_link; }
    QByteArray image() const
    {
        QFile f(m_image);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

  private:
    QString m_link, m_report, m_image;
    QProcess m_process;
    QJsonObject m_result;
};

struct PortFigure {
    bool right = false;
    double afterLead = 0;
    double longestPauseMs = 0;
};

// What one simulator saw of one download: every byte right, and the line rate after the lead.
PortFigure judge(Sim &sim, const QByteArray &map, int frames)
{
    const QJsonObject r = sim.stop();
    PortFigure f;
    const QJsonArray downloads = r.value(QStringLiteral("downloads")).toArray();
    if (downloads.isEmpty())
        return f;
    const QJsonObject d = downloads.last().toObject();
    f.right = sim.image() == map && r.value(QStringLiteral("bad_frames")).toInt(-1) == 0 &&
              r.value(QStringLiteral("frames")).toInt() == frames;
    const double duration = d.value(QStringLiteral("duration_s")).toDouble();
    if (duration > 0)
        f.afterLead = (d.value(QStringLiteral("bytes")).toDouble() - kLead) / duration / kLineBytesPerSecond;
    f.longestPauseMs = d.value(QStringLiteral("max_gap_ms")).toDouble();
    return f;
}

void printPorts(const char *who, const std::vector<PortFigure> &figures)
{
    for (size_t i = 0; i < figures.size(); ++i)
        std::printf("  %s port %zu: bytes %s, line rate after the lead %.4f, longest pause %.0f ms\n", who,
                    i + 1, figures[i].right ? "right" : "WRONG", figures[i].afterLead,
                    figures[i].longestPauseMs);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// One program's run of the ports: CPU time per frame and port, what each receiver got.
struct PortsRun {
    bool ok = false;
    double perFrame = 0;       // CPU microseconds per frame and port
    double windowPerFrame = 0; // of it, the station's window thread
    std::vector<PortFigure> ports;
    std::vector<double> lateness; // ms, the window thread's 10 ms timer while frames went
};

// What the bench's own timers cost the window thread (the 10 ms probe and the 50 ms look at the
// tiles), measured alone, in CPU seconds a second: taken off the station's time.
double benchTimersCost()
{
    QElapsedTimer clock;
    clock.start();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    qint64 ticks = 0;
    QObject::connect(&probe, &QTimer::timeout, [&ticks, &clock] { ticks += clock.nsecsElapsed() > 0; });
    probe.start();
    const double before = cpuSeconds(RUSAGE_THREAD);
    runUntil([] { return false; }, 5000);
    return (cpuSeconds(RUSAGE_THREAD) - before) / (double(clock.nsecsElapsed()) / 1e9);
}

std::vector<std::unique_ptr<Sim>> startSims(const QString &dir, const QString &name, int count,
                                            const std::function<QStringList(int)> &extra = {})
{
    std::vector<std::unique_ptr<Sim>> sims;
    for (int i = 1; i <= count; ++i)
        sims.push_back(
            std::make_unique<Sim>(dir, name + QString::number(i), extra ? extra(i) : QStringList()));
    return sims;
}

// The station: the ports in its window, in this process.
PortsRun stationRun(const QString &dir, const QString &name, const QByteArray &map, const QString &mapPath,
                    int ports, int frames, double timersCost)
{
    PortsRun run;
    const std::vector<std::unique_ptr<Sim>> sims = startSims(dir, name, ports);
    station::StationWindow window;
    window.setSessionTimes(kStartDelayMs, 3000);
    window.show();
    for (const auto &s : sims)
        window.tickPort(s->link());
    const auto sending = [&window, &sims] {
        for (const auto &s : sims) {
            const station::DeskPort *p = window.deskPort(s->link());
            if (p && p->status().stage == tqm::desk::Stage::Sending)
                return true;
        }
        return false;
    };
    // The window thread's timer, due every 10 ms: how late each timeout comes while frames go.
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (sending())
            run.lateness.push_back(std::max(0.0, double(now - last) / 1e6 - 10.0));
        last = now;
    });
    probe.start();

    QElapsedTimer measured;
    measured.start();
    const double before = cpuSeconds(RUSAGE_SELF), beforeWindow = cpuSeconds(RUSAGE_THREAD);
    // Like the sender's, the station's time includes reading, checking and hashing the map.
    if (!window.loadMap(mapPath) || !window.start()) {
        std::printf("station: could not start\n");
        return run;
    }
    const bool finished = runUntil(
        [&] {
            for (const auto &s : sims) {
                const station::DeskPort *p = window.deskPort(s->link());
                if (!p || p->succeeded() + p->failed() + p->interrupted() < 1)
                    return false;
            }
            return true;
        },
        frames * 4 + 60000);
    const double own = timersCost * double(measured.nsecsElapsed()) / 1e9;
    run.perFrame = (cpuSeconds(RUSAGE_SELF) - before - own) * 1e6 / ports / frames;
    run.windowPerFrame = (cpuSeconds(RUSAGE_THREAD) - beforeWindow - own) * 1e6 / ports / frames;
    probe.stop();
    window.stop(false);
    if (!finished)
        std::printf("station: the units did not end in time\n");
    run.ok = finished;
    for (const auto &s : sims) {
        run.ports.push_back(judge(*s, map, frames));
        run.ok = run.ok && run.ports.back().right;
    }
    return run;
}

// The sender: the same ports in one tqm5150-send.
PortsRun senderRun(const QString &dir, const QString &name, const QByteArray &map, const QString &mapPath,
                   int ports, int frames)
{
    PortsRun run;
    const std::vector<std::unique_ptr<Sim>> sims = startSims(dir, name, ports);
    QStringList links;
    for (const auto &s : sims)
        links << s->link();
    // Children's CPU counts once a child is reaped: the simulators are still running here.
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    QProcess sender;
    sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sender.setStandardOutputFile(QProcess::nullDevice());
    sender.start(g_bin + QStringLiteral("/sender/tqm5150-send"),
                 {QStringLiteral("--port"), links.join(QLatin1Char(',')), QStringLiteral("--start-delay-ms"),
                  QString::number(kStartDelayMs), QStringLiteral("--wait"), QStringLiteral("30"),
                  QStringLiteral("--json"), mapPath});
    sender.waitForFinished(frames * 4 + 60000);
    const int exitCode = sender.exitStatus() == QProcess::NormalExit ? sender.exitCode() : -1;
    run.perFrame = (cpuSeconds(RUSAGE_CHILDREN) - before) * 1e6 / ports / frames;
    if (exitCode != 0)
        std::printf("sender: exit %d\n", exitCode);
    run.ok = exitCode == 0;
    for (const auto &s : sims) {
        run.ports.push_back(judge(*s, map, frames));
        run.ok = run.ok && run.ports.back().right;
    }
    return run;
}

void summarisePorts(const char *who, const std::vector<PortFigure> &figures)
{
    int right = 0;
    double low = 1e9, high = 0, pause = 0;
    for (const PortFigure &f : figures) {
        right += f.right ? 1 : 0;
        low = std::min(low, f.afterLead);
        high = std::max(high, f.afterLead);
        pause = std::max(pause, f.longestPauseMs);
    }
    std::printf("  %s: bytes right at %d of %zu receivers; line rate after the lead %.4f to %.4f; longest "
                "pause %.0f ms\n",
                who, right, figures.size(), low, high, pause);
}

// Station and sender one after the other, `rounds` times, the order turned each round (so that
// neither always has the machine's quieter moment); the ratio is taken of each one's lowest CPU
// figure, the line figures and the latency of every run are shown.
bool portsFigure(const QString &dir, int ports, int frames, int rounds)
{
    const QByteArray map = tqmtest::mapOfFrames(frames);
    const QString mapPath = dir + QStringLiteral("/bench.map");
    if (!tqmtest::writeFile(mapPath, map))
        return false;
    const double timersCost = benchTimersCost();
    std::printf("%d ports, %d frames each (%d bytes, %.0f s on the line), %d round(s):\n", ports, frames,
                frames * 6 + 1, (frames * 6 + 1) / kLineBytesPerSecond, rounds);
    bool ok = true;
    double bestStation = 0, bestSender = 0, worstRate = 1, worstP99 = 0;
    for (int round = 1; round <= rounds; ++round) {
        const bool stationFirst = round % 2 == 1;
        PortsRun station, sender;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == stationFirst)
                station = stationRun(dir, QStringLiteral("r%1st").arg(round), map, mapPath, ports, frames,
                                     timersCost);
            else
                sender = senderRun(dir, QStringLiteral("r%1se").arg(round), map, mapPath, ports, frames);
        }
        ok = ok && station.ok && sender.ok;
        std::printf(" round %d (%s first):\n", round, stationFirst ? "station" : "sender");
        printPorts("station", station.ports);
        printPorts("sender ", sender.ports);
        summarisePorts("station", station.ports);
        summarisePorts("sender ", sender.ports);
        for (const PortFigure &f : station.ports)
            worstRate = std::min(worstRate, f.afterLead);
        std::printf(
            "  CPU per frame and port: station %.1f us (its window thread %.1f us of it), sender %.1f us: "
            "%.2fx\n",
            station.perFrame, station.windowPerFrame, sender.perFrame,
            sender.perFrame > 0 ? station.perFrame / sender.perFrame : 0.0);
        const auto &late = station.lateness;
        std::printf(
            "  window thread, 10 ms timer while sending: %zu timeouts, late by p50 %.2f ms, p99 %.2f ms, "
            "most %.2f ms\n",
            late.size(), percentile(late, 0.5), percentile(late, 0.99),
            late.empty() ? 0.0 : *std::max_element(late.begin(), late.end()));
        worstP99 = std::max(worstP99, percentile(late, 0.99));
        bestStation = round == 1 ? station.perFrame : std::min(bestStation, station.perFrame);
        bestSender = round == 1 ? sender.perFrame : std::min(bestSender, sender.perFrame);
    }
    const double ratio = bestSender > 0 ? bestStation / bestSender : 0.0;
    std::printf(" CPU per frame and port, lowest of the rounds: station %.1f us, sender %.1f us: %.2fx "
                "(the bench's own timers, %.2f ms a second, taken off the station)\n",
                bestStation, bestSender, ratio, timersCost * 1e3);
    std::printf(" wanted: every byte right (%s), each station port >= 0.999 of the line rate after the lead "
                "(lowest %.4f), station <= 1.2x the sender (%.2fx), window timer p99 <= 50 ms (worst round "
                "%.2f ms)\n",
                ok ? "yes" : "NO", worstRate, ratio, worstP99);
    return ok;
}

// A desk's week: eight shelves of receivers in a row, each port with its own trouble.
bool weekFigure(const QString &dir, int unitsPerPort)
{
    constexpr int kPorts = 8;
    constexpr int kFrames = 160; // longer than the port's 512-character lead: a pull lands mid-transfer
    const QByteArray map = tqmtest::mapOfFrames(kFrames);
    const QString mapPath = dir + QStringLiteral("/week.map");
    if (!tqmtest::writeFile(mapPath, map))
        return false;
    const int units = unitsPerPort * kPorts;
    QFile::remove(tqm::history::defaultPath()); // the week starts with no records
    const auto every = [unitsPerPort](int first, int step) {
        QStringList n;
        for (int u = first; u <= unitsPerPort; u += step)
            n << QString::number(u);
        return n.join(QLatin1Char(','));
    };
    // Ports 1-4 clean; 5: every fourth fails its verdict; 6: every fifth is pulled after 60 frames;
    // 7: the fifth keeps talking for 3 s after its upgrade; 8: a failure and a pull each ten units.
    const std::vector<std::unique_ptr<Sim>> sims =
        startSims(dir, QStringLiteral("week"), kPorts, [&](int port) {
            QStringList extra{QStringLiteral("--receivers"), QString::number(unitsPerPort),
                              QStringLiteral("--between"), QStringLiteral("3.5")};
            if (port == 5)
                extra << QStringLiteral("--fail") << every(3, 4);
            if (port == 6)
                extra << QStringLiteral("--pull") << every(4, 5) << QStringLiteral("--unplug-after")
                      << QStringLiteral("60");
            if (port == 7)
                extra << QStringLiteral("--chatty") << QStringLiteral("5") << QStringLiteral("--chatter")
                      << QStringLiteral("3");
            if (port == 8)
                extra << QStringLiteral("--fail") << every(2, 10) << QStringLiteral("--pull") << every(6, 10)
                      << QStringLiteral("--unplug-after") << QStringLiteral("60");
            return extra;
        });
    station::StationWindow window;
    window.setSessionTimes(200, 2000); // quiet longer than the talking receiver's first pause
    window.show();
    for (const auto &s : sims)
        window.tickPort(s->link());
    if (!window.loadMap(mapPath) || !window.start())
        return false;
    const auto done = [&] {
        int n = 0;
        for (const auto &s : sims) {
            const station::DeskPort *p = window.deskPort(s->link());
            n += p->succeeded() + p->failed() + p->interrupted();
        }
        return n;
    };
    struct Sample {
        int fds = 0;
        long rss = 0;
    };
    std::map<int, Sample> samples;
    QElapsedTimer clock;
    clock.start();
    const bool finished = runUntil(
        [&] {
            const int n = done();
            if (n > 0 && !samples.count(n))
                samples[n] = {openDescriptors(), residentKiB()};
            return n >= units;
        },
        unitsPerPort * 30000);
    const double weekSeconds = clock.elapsed() / 1000.0;
    runUntil([&] { return false; }, 500);
    window.stop(false);
    window.historyPage()->reload();
    const QList<tqm::history::Record> records = window.historyPage()->records();
    bool numbered = true, tallies = true;
    int failures = 0, lost = 0;
    for (const auto &s : sims) {
        const station::DeskPort *p = window.deskPort(s->link());
        QList<int> numbers;
        int ok = 0, failed = 0, interrupted = 0;
        for (auto r = records.crbegin(); r != records.crend(); ++r) {
            if (r->port != p->recordName())
                continue;
            numbers.append(r->unit);
            ok += r->outcome == tqm::history::outcome::success ? 1 : 0;
            interrupted += r->outcome == tqm::history::outcome::interrupted ? 1 : 0;
            failed += r->outcome != tqm::history::outcome::success &&
                              r->outcome != tqm::history::outcome::interrupted
                          ? 1
                          : 0;
            failures += r->outcome == tqm::history::outcome::failedVerdict ? 1 : 0;
            lost += r->outcome == tqm::history::outcome::lineLost ? 1 : 0;
        }
        std::sort(numbers.begin(), numbers.end());
        for (int i = 0; i < numbers.size(); ++i)
            numbered = numbered && numbers[i] == i + 1;
        numbered = numbered && numbers.size() == unitsPerPort;
        const bool same = ok == p->succeeded() && failed == p->failed() && interrupted == p->interrupted();
        tallies = tallies && same;
        std::printf(
            "  %s: units %d..%d; tile %d succeeded, %d failed, %d interrupted; history %d, %d, %d%s\n",
            qPrintable(QFileInfo(s->link()).fileName()), numbers.isEmpty() ? 0 : numbers.first(),
            numbers.isEmpty() ? 0 : numbers.last(), p->succeeded(), p->failed(), p->interrupted(), ok, failed,
            interrupted, same ? "" : "  DIFFER");
    }
    int rightReceivers = 0, answered = 0;
    for (const auto &s : sims) {
        for (const QJsonValue &v : s->stop().value(QStringLiteral("receivers")).toArray()) {
            const QJsonObject r = v.toObject();
            ++answered;
            // A pulled receiver got the frames up to the pull; every other one all of them.
            rightReceivers += r.value(QStringLiteral("bad_frames")).toInt(-1) == 0 &&
                              (r.value(QStringLiteral("frames")).toInt() == kFrames ||
                               r.value(QStringLiteral("end_answers")).toInt() == 0);
        }
    }
    std::printf(
        "A desk's week of %d units over %d ports in %.0f s (%s): %lld records (%d failed verdicts, %d "
        "lines lost); unit numbers consecutive per port: %s; tallies equal to the history: %s; %d of %d "
        "receivers with every frame they were sent right\n",
        units, kPorts, weekSeconds, finished ? "all ended" : "NOT all ended in time",
        (long long)records.size(), failures, lost, numbered ? "yes" : "NO", tallies ? "yes" : "NO",
        rightReceivers, answered);
    const auto at = [&](int n) {
        auto it = samples.lower_bound(n);
        return it == samples.end() ? Sample{} : it->second;
    };
    const Sample early = at(20), last = at(units);
    const double fdChange = early.fds ? (last.fds - early.fds) * 100.0 / early.fds : 0.0;
    const double rssChange = early.rss ? double(last.rss - early.rss) * 100.0 / double(early.rss) : 0.0;
    std::printf("  after unit 20: %d descriptors, %ld KiB resident; after unit %d: %d descriptors, %ld KiB "
                "resident (%+.1f %% descriptors, %+.1f %% memory; wanted within 5 %%)\n",
                early.fds, early.rss, units, last.fds, last.rss, fdChange, rssChange);
    return finished && numbered && tallies && records.size() == units && rightReceivers == answered &&
           std::abs(fdChange) <= 5 && std::abs(rssChange) <= 5;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/benchst-XXXXXX"));
    // The history and the window's remembered choices go to this run's folder, not the user's.
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tqm5150-station"));
    g_bin = QCoreApplication::applicationDirPath() + QStringLiteral("/..");

    int ports = 16, frames = 32768, units = 25, rounds = 2;
    QString only;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--ports"))
            ports = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--frames"))
            frames = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--per-port"))
            units = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--only"))
            only = args[i + 1];
    }
    if (ports < 1 || frames < 16 || units < 2 || rounds < 1 || (args.size() % 2) == 0) {
        std::fprintf(stderr, "usage: bench_station [--ports N] [--frames N] [--rounds N] [--per-port N] "
                             "[--only ports|week]\n");
        return 2;
    }
    double load[1] = {0};
    ::getloadavg(load, 1);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as it comes, also into a pipe
    std::printf("machine: %d cores, load %.2f\n", QThread::idealThreadCount(), load[0]);
    bool ok = true;
    if (only.isEmpty() || only == QLatin1String("ports"))
        ok = portsFigure(dir.path(), ports, frames, rounds) && ok;
    if (only.isEmpty() || only == QLatin1String("week"))
        ok = weekFigure(dir.path(), units) && ok;
    if (!ok) {
        dir.setAutoRemove(false);
        std::printf("The simulators' logs and reports are kept in %s\n", qPrintable(dir.path()));
    }
    std::fflush(stdout);
    return ok ? 0 : 1;
}
