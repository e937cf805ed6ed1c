// A paced transfer of a small map through the real main window, over a pseudo-terminal whose
// far end reads like a receiver. Prints the wire rate seen by the reader against 1920 bytes per
// second, and the program's CPU time per frame against the 3.125 ms a frame occupies the line.
// Run by hand: bench_transfer [frames]   (QT_QPA_PLATFORM=offscreen without a display)
#include "appsetup.h"
#include "form1.h"
#include "msgbox.h"
#include "opendialog.h"
#include "qtserialcomm.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kit::setupApplication(app);
    const int frames = argc > 1 ? std::max(16, atoi(argv[1])) : 1000;

    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    ::close(slave);
    termios t{};
    ::tcgetattr(master, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(master, TCSANOW, &t);
    qputenv("TQM5150_COM1", name);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.map"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(smallMap(frames));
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
    ::write(master, "READY", 5);
    while (form->state().RxCount < 5)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    form->Open_Click();

    const long expected = 1 + long(frames) * 6 + 1;
    std::vector<Clock::time_point> arrival;
    arrival.reserve(size_t(expected));
    std::thread reader([&] {
        char buf[4096];
        while (long(arrival.size()) < expected) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                break;
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            const auto now = Clock::now();
            for (ssize_t i = 0; i < n; ++i)
                arrival.push_back(now);
        }
    });
    QCoreApplication::processEvents(); // the start byte goes out

    const auto start = Clock::now();
    const double cpuBefore = threadCpuSeconds();
    form->Timer2_Timer();
    const double cpu = threadCpuSeconds() - cpuBefore;
    const double pendingAtEnd = static_cast<QtSerialComm &>(form->MSComm1()).pendingChars();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    reader.join();

    if (long(arrival.size()) != expected) {
        std::fprintf(stderr, "reader got %zu of %ld bytes\n", arrival.size(), expected);
        return 1;
    }
    // A pseudo-terminal delivers at once what the port hands it, so the first transmit buffer's
    // worth arrives in a burst; from then on the reader sees the line rate.
    const size_t from = SerialComm::OutBufferSize + 1;
    const double wireSeconds = std::chrono::duration<double>(arrival.back() - arrival[from]).count();
    const double rate = double(arrival.size() - 1 - from) / wireSeconds;
    // The transfer as a real line carries it: the writes, plus what was still buffered at the end.
    const double lineSeconds = wall + pendingAtEnd / 1920;
    const double frameMs = 6 * 10 / 19200.0 * 1000;
    std::printf("frames                  %d (%ld bytes on the wire)\n", frames, expected);
    std::printf("transfer (Send_Data)    %.3f s wall, %.0f characters still buffered at the end\n", wall,
                pendingAtEnd);
    std::printf("line time               %.3f s for %ld bytes after the start byte (%.2f%% of %.3f s)\n",
                lineSeconds, expected - 1, lineSeconds / ((expected - 1) / 1920.0) * 100,
                (expected - 1) / 1920.0);
    std::printf("wire rate at the reader %.1f bytes/s (%.2f%% of 1920)\n", rate, rate / 1920 * 100);
    std::printf("CPU per frame           %.1f us (%.2f%% of the %.3f ms a frame occupies the line)\n",
                cpu / frames * 1e6, cpu / frames * 1e3 / frameMs * 100, frameMs);
    std::fflush(stdout);
    ::close(master);
    kit::EndProgram();
}
