// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A paced transfer of a map through the real main window, over a pseudo-terminal whose far end
// reads like a receiver, side by side with the floor: a plain loop that writes the same frames to
// the same kind of pseudo-terminal, paced by the same line clock, with the same pause after each
// frame, once with a write per byte and once with a write per frame. For each: the CPU time of
// the writing thread per frame (getrusage, so that other load on the machine counts little), the
// wire rate seen by the reader against 1920 bytes per second, and whether every byte arrived right.
// Run by hand: bench_transfer [frames [--console-only]]   (QT_QPA_PLATFORM=offscreen without a display)
#include "console/form1.h"
#include "core/maplines.h"
#include "core/records.h"
#include "kit/appsetup.h"
#include "kit/msgbox.h"
#include "kit/opendialog.h"
#include "serial/linepacer.h"
#include "serial/serialcomm.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr double kCharNs = 10 * 1e9 / 19200; // ten bit times at 19200 baud
constexpr double kFrameMs = 6 * kCharNs / 1e6;

double threadCpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QByteArray smallMap(int frames)
{
    QByteArray map = ":020000021000EC\r\n";
    for (int at = 0; at < frames; at += 16) {
        const int n = std::min(16, frames - at);
        QByteArray line = ":" + QByteArray::number(n, 16).rightJustified(2, '0') +
                          QByteArray::number(at & 0xFFFF, 16).rightJustified(4, '0') + "00";
        for (int i = 0; i < n; ++i)
            line += QByteArray::number((at * 7 + i) & 0xFF, 16).rightJustified(2, '0');
        map += line.toUpper() + "00\r\n";
    }
    return map + ":00000001FF\r\n";
}

// A pseudo-terminal in raw mode whose master a thread reads like a receiver, noting when each
// byte arrived.
class Receiver
{
  public:
    Receiver()
    {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
            std::perror("openpty");
            std::exit(1);
        }
        m_name = name;
        for (int fd : {m_master, m_slave}) {
            termios t{};
            ::tcgetattr(fd, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(fd, TCSANOW, &t);
        }
    }
    ~Receiver()
    {
        if (m_thread.joinable())
            m_thread.join();
        closeSlave();
        ::close(m_master);
    }
    const char *slaveName() const { return m_name.c_str(); }
    int slave() const { return m_slave; }
    void closeSlave()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        m_slave = -1;
    }
    // Writes to the far end, as the receiver answering.
    void answer(const char *text) const { (void)!::write(m_master, text, std::strlen(text)); }

    void start(long expected)
    {
        m_bytes.reserve(size_t(expected));
        m_arrival.reserve(size_t(expected));
        m_thread = std::thread([this, expected] {
            char buf[4096];
            while (long(m_bytes.size()) < expected) {
                pollfd p{m_master, POLLIN, 0};
                if (::poll(&p, 1, 5000) <= 0)
                    break;
                const ssize_t n = ::read(m_master, buf, sizeof buf);
                if (n <= 0)
                    break;
                const auto now = Clock::now();
                m_bytes.append(buf, size_t(n));
                m_arrival.insert(m_arrival.end(), size_t(n), now);
            }
            m_done = true;
        });
    }
    bool done() const { return m_done; }
    void join() { m_thread.join(); }
    const std::string &bytes() const { return m_bytes; }

    // Bytes per second past the first transmit buffer's worth (a pseudo-terminal delivers what it
    // is handed at once, so that much arrives in a burst; from then on the line rate shows).
    double rate() const
    {
        const size_t from = SerialComm::OutBufferSize + 1;
        if (m_arrival.size() < from + 2)
            return 0;
        const double seconds = std::chrono::duration<double>(m_arrival.back() - m_arrival[from]).count();
        return double(m_arrival.size() - 1 - from) / seconds;
    }

  private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_name;
    std::thread m_thread;
    std::atomic<bool> m_done{false};
    std::string m_bytes;
    std::vector<Clock::time_point> m_arrival;
};

// The frames and end markers of a send, each as the bytes that go out together.
class UnitSink final : public tqm::RecordSink
{
  public:
    bool writeByte(std::uint8_t value) override
    {
        m_unit.push_back(char(value));
        return true;
    }
    bool writeText(std::string_view text) override
    {
        m_unit.append(text);
        units.push_back(std::move(m_unit));
        m_unit.clear();
        return true;
    }
    void framePause() override {}
    std::vector<std::string> units;

  private:
    std::string m_unit;
};

struct Figures {
    double cpuPerFrameUs = 0;
    double rate = 0;
    bool bytesRight = false;
};

void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::perror("write");
            std::exit(1);
        }
        data += n;
        size -= size_t(n);
    }
}

// The floor: the same units to a pseudo-terminal, as plainly as it can be done. The same line
// clock and lead as the port (sleep until the characters on their way leave room, waking 64
// characters early), the same pause after each frame; a write per byte or per unit.
Figures plainLoop(const std::vector<std::string> &units, long frames, bool writePerByte)
{
    Receiver rx;
    std::string expected;
    for (const std::string &u : units)
        expected += u;
    rx.start(long(expected.size()));
    LinePacer pacer;
    pacer.restart(kCharNs);
    const int fd = rx.slave();
    const double cpuBefore = threadCpuSeconds();
    auto waitForRoom = [&](double chars) {
        const double pending = pacer.pendingByClock();
        if (pending + chars <= SerialComm::OutBufferSize)
            return;
        const double target = SerialComm::OutBufferSize - chars - 64;
        const long ns = long((pending - target) * kCharNs);
        const timespec ts{ns / 1000000000L, ns % 1000000000L};
        ::nanosleep(&ts, nullptr);
    };
    for (const std::string &unit : units) {
        if (writePerByte) {
            for (char c : unit) {
                waitForRoom(1);
                writeAll(fd, &c, 1);
                pacer.wrote(1);
            }
        } else {
            waitForRoom(double(unit.size()));
            writeAll(fd, unit.data(), unit.size());
            pacer.wrote(qint64(unit.size()));
        }
        if (unit.size() == 6)
            tqm::busyPause();
    }
    const double cpu = threadCpuSeconds() - cpuBefore;
    rx.join();
    return {cpu / double(frames) * 1e6, rx.rate(), rx.bytes() == expected};
}

void printRow(const char *what, const Figures &f)
{
    std::printf("| %-40s | %6.1f us | %5.2f %% | %7.1f (%6.2f %%) | %-3s |\n", what, f.cpuPerFrameUs,
                f.cpuPerFrameUs / 1e3 / kFrameMs * 100, f.rate, f.rate / 1920 * 100,
                f.bytesRight ? "yes" : "NO");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kit::setupApplication(app);
    const int frames = argc > 1 ? std::max(16, atoi(argv[1])) : 1000;
    const bool withFloor = !(argc > 2 && std::strcmp(argv[2], "--console-only") == 0); // for profiling

    const QByteArray map = smallMap(frames);
    std::vector<std::string> lines;
    tqm::splitMapLines(std::string_view(map.constData(), size_t(map.size())), lines);
    UnitSink units;
    std::int16_t recLen = 0;
    tqm::sendRecords(lines, std::int16_t(lines.size()), units, recLen);
    std::string wire = "y";
    for (const std::string &u : units.units)
        wire += u;

    // The console: the real main window, port and transfer.
    Receiver rx;
    rx.closeSlave(); // the console opens it by name; closed here, so the far end sees hang-ups
    qputenv("TQM5150_COM1", rx.slaveName());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.map"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(map);
    }
    kit::setMsgBoxHandler([](const QString &, const QString &, kit::MsgButtons b) {
        return b == kit::MsgButtons::YesNo ? kit::MsgResult::Yes : kit::MsgResult::Ok;
    });
    kit::OpenDialog::setHandler([&](const QString &) { return path; });

    Form1 *form = kit::Show<Form1>();
    form->Setup_Click();
    if (!form->MSComm1().PortOpen()) {
        std::fprintf(stderr, "could not open the pseudo-terminal\n");
        return 1;
    }
    SerialComm &port = form->MSComm1();
    rx.answer("READY");
    while (form->state().RxCount < 5)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    form->Open_Click();
    rx.start(long(wire.size()));
    QCoreApplication::processEvents(); // the start byte goes out

    const auto start = Clock::now();
    const double cpuBefore = threadCpuSeconds();
    form->Timer2_Timer();
    // The bytes the port still gathers reach the driver from its feeder thread before the line
    // would run dry; nothing more is asked of this thread.
    const double cpu = threadCpuSeconds() - cpuBefore;
    const double pendingAtEnd = port.pendingChars();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    rx.join();
    const Figures console{cpu / frames * 1e6, rx.rate(), rx.bytes() == wire};

    // The floor, in the same run.
    const Figures perByte = withFloor ? plainLoop(units.units, frames, true) : Figures{0, 0, true};
    const Figures perFrame = withFloor ? plainLoop(units.units, frames, false) : Figures{0, 0, true};
    const double pauseBefore = threadCpuSeconds();
    constexpr int kPauses = 20000;
    for (int i = 0; i < kPauses; ++i)
        tqm::busyPause();
    const double pauseUs = (threadCpuSeconds() - pauseBefore) / kPauses * 1e6;

    // The transfer as a real line carries it: the writes, plus what was still buffered at the end.
    const double lineSeconds = wall + pendingAtEnd / 1920;
    const long sent = long(wire.size()) - 1;
    std::printf("frames             %d in %zu lines (%ld bytes after the start byte)\n", frames, lines.size(),
                sent);
    std::printf("console transfer   %.3f s wall, %.0f characters still on their way at the end\n", wall,
                pendingAtEnd);
    std::printf("console line time  %.3f s (%.2f %% of %.3f s at 1920 bytes/s)\n", lineSeconds,
                lineSeconds / (sent / 1920.0) * 100, sent / 1920.0);
    std::printf("pause alone        %.1f us (5001 iterations; included in every row below)\n", pauseUs);
    std::printf("\n| %-40s | %9s | %7s | %-18s | %-3s |\n", "writer (CPU of the writing thread)", "CPU/frame",
                "of line", "wire rate (B/s)", "ok");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(42, '-').c_str(), std::string(11, '-').c_str(),
                std::string(9, '-').c_str(), std::string(20, '-').c_str(), std::string(5, '-').c_str());
    printRow("console: Send_Data through SerialComm", console);
    printRow("plain loop, a write per byte", perByte);
    printRow("plain loop, a write per frame", perFrame);
    std::fflush(stdout);
    kit::EndProgram();
    return console.bytesRight && perByte.bytesRight && perFrame.bytesRight ? 0 : 1;
}
