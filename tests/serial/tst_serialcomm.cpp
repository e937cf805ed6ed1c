// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "serial/portmap.h"
#include "serial/qtserialcomm.h"
#include "serial/serialerrortext.h"
#include "tests/common/ptypair.h"
#include "tests/serial/farend.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::unique_ptr<QtSerialComm> openOn(PtyPair &pty, int port = 1,
                                     const QString &settings = QStringLiteral("19200,n,8,1"))
{
    pty.bindAs(port);
    auto comm = std::make_unique<QtSerialComm>();
    comm->setSettings(settings);
    comm->setCommPort(port);
    if (!comm->setPortOpen(true))
        qWarning() << comm->errorString();
    return comm;
}

// A driver whose queue counts whole buffers, not bytes, as Linux's cdc-acm does: 1280 while
// anything handed to it is still on its way (by a line clock of its own at 19200 baud, for the
// pseudo-terminal carries bytes at once), 0 once all has left. Notes when the line is free again.
class BufferCountingComm : public QtSerialComm
{
  public:
    static constexpr double kCharNs = 10 * 1e9 / 19200;
    // Nanoseconds from the first byte handed over to the moment the line is free, by that clock.
    qint64 lineBusyNs() const
    {
        std::lock_guard lock(m_lock);
        return m_freeAtNs - m_firstNs;
    }

  protected:
    qint64 writeDevice(const char *data, qint64 size, int &errorCode) override
    {
        const qint64 n = QtSerialComm::writeDevice(data, size, errorCode);
        if (n > 0) {
            std::lock_guard lock(m_lock);
            const qint64 now = m_clock.nsecsElapsed();
            if (m_firstNs < 0)
                m_firstNs = now;
            m_freeAtNs = std::max(now, m_freeAtNs) + qint64(double(n) * kCharNs);
        }
        return n;
    }
    double deviceQueued() const override
    {
        std::lock_guard lock(m_lock);
        return m_clock.nsecsElapsed() < m_freeAtNs ? 1280 : 0;
    }

  private:
    mutable std::mutex m_lock;
    QElapsedTimer m_clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    qint64 m_firstNs = -1;
    qint64 m_freeAtNs = 0;
};

// Counts the writes handed to the driver after the test says abort() has returned.
class AbortWatchingComm : public QtSerialComm
{
  public:
    std::atomic<bool> abortReturned{false};
    std::atomic<int> writesAfterAbort{0};

  protected:
    qint64 writeDevice(const char *data, qint64 size, int &errorCode) override
    {
        if (abortReturned)
            ++writesAfterAbort;
        return QtSerialComm::writeDevice(data, size, errorCode);
    }
};

template <class Comm>
std::unique_ptr<Comm> openAs(PtyPair &pty, const QString &settings = QStringLiteral("19200,n,8,1"))
{
    pty.bindAs(1);
    auto comm = std::make_unique<Comm>();
    comm->setSettings(settings);
    comm->setCommPort(1);
    if (!comm->setPortOpen(true))
        qWarning() << comm->errorString();
    return comm;
}

// Writes until a write fails or `limit` bytes went (the pseudo-terminal holds about 16 KB that
// nobody reads; at 115200 baud they are in within two seconds). Returns how many went.
qint64 writeUntilRefused(SerialComm &comm, qint64 limit)
{
    const QByteArray chunk(64, 's');
    qint64 written = 0;
    while (written < limit && comm.Output(chunk))
        written += chunk.size();
    return written;
}

} // namespace

// The Linux port (QSerialPort) where the contract test (tst_serialcontract) cannot go: a peer that
// vanishes, and why an opening failed, told apart for the user.
class TestSerialComm : public QObject
{
    Q_OBJECT
  private slots:
    void vanishedPeerClosesThePortWithoutSpinning();
    void peerLostWhileBytesAreGatheredFailsTheWrites();
    void peerThatStopsReadingEndsTheWriteAsStalled();
    void abortEndsAStalledWriteAtOnce_data();
    void abortEndsAStalledWriteAtOnce();
    void closingAHeldLineIsBounded();
    void driverCountingBuffersStillRunsAtLineSpeed();
    void nothingReachesTheDriverAfterAbortReturns();
    void openFailureSaysWhy_data();
    void openFailureSaysWhy();
    void noPermissionNamesTheDialoutGroup();
};

void TestSerialComm::vanishedPeerClosesThePortWithoutSpinning()
{
    // An idle line whose far end goes away (an adapter pulled while waiting for the receiver): the
    // port finds the hang-up on its descriptor itself, whatever Qt's own reader makes of it.
    PtyPair pty;
    auto comm = openOn(pty);
    QVERIFY(comm->PortOpen());
    QSignalSpy lost(comm.get(), &QtSerialComm::portLost);
    const double before = cpuSeconds();
    pty.closeMaster();
    QTRY_VERIFY_WITH_TIMEOUT(!comm->PortOpen(), 2000);
    QCOMPARE(lost.size(), 1); // one fault closed the port
    QCOMPARE(comm->errorKind(), SerialError::Lost);
    QVERIFY2(comm->errorMessage().contains(QStringLiteral("연결이 끊겼습니다")),
             qPrintable(comm->errorMessage()));
    // From the hang-up on the process must stay idle: a reader woken by it for ever (or a storm of
    // read errors) would burn a core.
    QTest::qWait(1000);
    const double used = cpuSeconds() - before;
    QVERIFY2(used < 0.3, qPrintable(QStringLiteral("%1 s of CPU in a second after the hang-up").arg(used)));
    QVERIFY(!comm->Output("x"));
}

void TestSerialComm::peerThatStopsReadingEndsTheWriteAsStalled()
{
    // A receiver that stops reading while the line stays open (a hung adapter, flow control held):
    // once the driver takes nothing more for the stall deadline, the waiting write fails and the
    // port closes as stalled, with a sentence of its own.
    PtyPair pty;
    auto comm = openOn(pty, 1, QStringLiteral("115200,n,8,1"));
    QVERIFY(comm->PortOpen());
    comm->setStallTimeoutMs(1000);
    QSignalSpy lost(comm.get(), &QtSerialComm::portLost);
    QElapsedTimer clock;
    clock.start();
    const qint64 written = writeUntilRefused(*comm, 1'000'000);
    const qint64 ms = clock.elapsed();
    QVERIFY2(written > 4000 && written < 100'000, qPrintable(QString::number(written)));
    QVERIFY2(ms >= 1000 && ms < 20'000, qPrintable(QString::number(ms)));
    QVERIFY(!comm->PortOpen());
    QCOMPARE(comm->errorKind(), SerialError::Stalled);
    QCOMPARE(lost.size(), 1);
    const QString message = comm->errorMessage();
    QVERIFY2(message.contains(QStringLiteral("데이터를 받지 않습니다")), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("연결이 끊겼습니다")), qPrintable(message));
    // What was stuck went with the port: the far side finds nothing beyond what it held.
    QVERIFY(!comm->Output("x"));
    QCOMPARE(comm->errorKind(), SerialError::Stalled);
}

void TestSerialComm::abortEndsAStalledWriteAtOnce_data()
{
    QTest::addColumn<bool>("fromThread");
    QTest::newRow("from a handler that runs during the wait") << false;
    QTest::newRow("from another thread") << true;
}

void TestSerialComm::abortEndsAStalledWriteAtOnce()
{
    // Ctrl+C or a closed window while a write waits on a line that takes nothing: the write
    // returns within a second, the port closes without a word of a lost line.
    QFETCH(bool, fromThread);
    PtyPair pty;
    auto comm = openOn(pty, 1, QStringLiteral("115200,n,8,1"));
    QVERIFY(comm->PortOpen());
    QSignalSpy lost(comm.get(), &QtSerialComm::portLost);
    constexpr int kAbortAtMs = 3000; // the pseudo-terminal is full by then, the stall not yet due
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> abortedAt{-1};
    std::thread aborter;
    if (fromThread) {
        aborter = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(kAbortAtMs));
            abortedAt = clock.elapsed();
            comm->abort();
        });
    } else {
        QTimer::singleShot(kAbortAtMs, comm.get(), [&] {
            abortedAt = clock.elapsed();
            comm->abort();
        });
    }
    const qint64 written = writeUntilRefused(*comm, 1'000'000);
    const qint64 returnedAt = clock.elapsed();
    if (aborter.joinable())
        aborter.join();
    QVERIFY(abortedAt >= 0);
    QVERIFY2(
        returnedAt - abortedAt < 1000,
        qPrintable(QStringLiteral("the write returned %1 ms after the abort").arg(returnedAt - abortedAt)));
    QVERIFY(written > 4000);
    QVERIFY(!comm->PortOpen());
    QCOMPARE(comm->errorKind(), SerialError::Aborted);
    QCOMPARE(lost.size(), 0);
    // The port opens again afterwards, and works.
    QVERIFY(comm->setPortOpen(true));
    pty.read(200);
    QVERIFY(comm->Output("ok"));
    QVERIFY(comm->setPortOpen(false));
    QVERIFY(pty.read(2000, 2).endsWith("ok"));
}

void TestSerialComm::peerLostWhileBytesAreGatheredFailsTheWrites()
{
    // The far end goes away while the port holds bytes back: a write fails within one buffer's
    // worth, the port closes itself once, and every write after that fails at once.
    PtyPair pty;
    auto comm = openOn(pty);
    QSignalSpy lost(comm.get(), &QtSerialComm::portLost);
    // Unread, the bytes wait in the pseudo-terminal, which holds far more than these.
    QVERIFY(!writeUntilGathered(*comm, QByteArray(3000, 'a'), 900).isEmpty());
    pty.closeMaster();
    int more = 0;
    while (more < 5000 && comm->Output("b"))
        ++more;
    QVERIFY2(more <= SerialComm::OutBufferSize, qPrintable(QString::number(more)));
    QVERIFY(!comm->PortOpen());
    QCOMPARE(lost.size(), 1);
    QCOMPARE(comm->gatheredChars(), 0);
    QVERIFY(!comm->Output("c"));
    QCOMPARE(lost.size(), 1);
}

void TestSerialComm::closingAHeldLineIsBounded()
{
    // Output held (flow control) while the port still holds bytes: closing gives the line its
    // bounded drain and then drops the rest, rather than waiting for a line that never moves.
    PtyPair pty;
    auto comm = openOn(pty);
    QVERIFY(comm->PortOpen());
    const int held = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(held >= 0);
    auto closeHeld = qScopeGuard([held] { ::close(held); });
    QCOMPARE(::tcflow(held, TCOOFF), 0);
    QVERIFY(comm->Output(QByteArray(400, 'h')));
    QVERIFY(comm->pendingChars() > 0);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(comm->setPortOpen(false));
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!comm->PortOpen());
    // The device is free again at once.
    QCOMPARE(::tcflow(held, TCOON), 0);
    QVERIFY(comm->setPortOpen(true));
}

void TestSerialComm::driverCountingBuffersStillRunsAtLineSpeed()
{
    // cdc-acm adapters report their busy buffers times their size as the queue (1280 bytes for a
    // frame in flight): taken for bytes, every wait would sleep until 1280 characters had left,
    // twice what the port ever holds, and the line would idle half the time.
    PtyPair pty;
    auto comm = openAs<BufferCountingComm>(pty);
    QVERIFY(comm->PortOpen());
    constexpr int kFrames = 1200; // 7200 bytes, 3.75 s on the line
    QByteArray wire;
    std::thread reader([&] { wire = pty.read(15000, kFrames * 6); });
    QByteArray sent;
    for (int i = 0; i < kFrames; ++i) {
        const QByteArray frame = QByteArray::number(100000 + i).right(6);
        sent += frame;
        QVERIFY(comm->Output(frame));
    }
    QVERIFY(comm->setPortOpen(false)); // hands over what is still gathered
    reader.join();
    QCOMPARE(wire, sent);
    const double lineTime = kFrames * 6 * BufferCountingComm::kCharNs;
    const double ratio = double(comm->lineBusyNs()) / lineTime;
    QVERIFY2(ratio < 1.10, qPrintable(QStringLiteral("the transfer took %1 of its line time").arg(ratio)));
}

void TestSerialComm::nothingReachesTheDriverAfterAbortReturns()
{
    // Ctrl+C from another thread while the port holds gathered bytes and its writer does not
    // return to the event loop: the feeder, which would hand them over 20 ms after they were
    // gathered, hands over nothing once abort() has returned.
    PtyPair pty;
    auto comm = openAs<AbortWatchingComm>(pty);
    QVERIFY(comm->PortOpen());
    QVERIFY(!writeUntilGathered(*comm, QByteArray(3000, 'g'), 600).isEmpty());
    QVERIFY(comm->gatheredChars() > 0);
    std::thread([&] {
        comm->abort();
        comm->abortReturned = true;
    }).join();
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // the writer is busy elsewhere
    QCOMPARE(comm->writesAfterAbort.load(), 0);
    QVERIFY(!comm->Output("x"));
    QCOMPARE(comm->errorKind(), SerialError::Aborted);
    QCOMPARE(comm->writesAfterAbort.load(), 0);
    QVERIFY(!comm->PortOpen());
}

void TestSerialComm::openFailureSaysWhy_data()
{
    QTest::addColumn<QString>("device"); // $D: a scratch folder; $PTY: a pseudo-terminal; "": nothing mapped
    QTest::addColumn<bool>("holdFirst"); // another port holds the device
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("says"); // the reason's words, in the user's sentence
    QTest::newRow("missing device") << "$D/ttyUSB9" << false << int(SerialError::Missing)
                                    << "그런 포트가 없습니다";
    QTest::newRow("number with nothing behind it")
        << "" << false << int(SerialError::Missing) << "그런 포트가 없습니다";
    QTest::newRow("held by another program")
        << "$PTY" << true << int(SerialError::Busy) << "다른 프로그램이 쓰고";
    QTest::newRow("a plain file") << "$D/plain" << false << int(SerialError::NotSerial)
                                  << "직렬 포트가 아닙니다";
    QTest::newRow("a character device that is no terminal")
        << "/dev/null" << false << int(SerialError::NotSerial) << "직렬 포트가 아닙니다";
    QTest::newRow("a folder") << "$D" << false << int(SerialError::NotSerial) << "직렬 포트가 아닙니다";
}

void TestSerialComm::openFailureSaysWhy()
{
    QFETCH(QString, device);
    QFETCH(bool, holdFirst);
    QFETCH(int, kind);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    PtyPair pty;
    device.replace(QStringLiteral("$D"), dir.path()).replace(QStringLiteral("$PTY"), pty.slavePath());
    // Neither this machine's ports nor the user's settings take part.
    const PortLister saved = setPortLister([] { return QStringList{}; });
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    auto restore = qScopeGuard([&] {
        setPortLister(saved);
        savedConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", savedConfig);
        qunsetenv("TQM5150_COM3");
    });
    if (device.isEmpty())
        qunsetenv("TQM5150_COM3");
    else
        qputenv("TQM5150_COM3", QFile::encodeName(device));
    std::unique_ptr<SerialComm> holder;
    if (holdFirst) {
        holder = makeSerialComm();
        holder->setCommPort(3);
        QVERIFY(holder->setPortOpen(true));
    }
    auto comm = makeSerialComm();
    comm->setSettings(QStringLiteral("19200,n,8,1"));
    comm->setCommPort(3);
    QVERIFY(!comm->setPortOpen(true));
    QVERIFY(!comm->PortOpen());
    QCOMPARE(int(comm->errorKind()), kind);
    const QString message = comm->errorMessage();
    const QString port = device.isEmpty() ? QStringLiteral("COM3") : QStringLiteral("COM3 (%1)").arg(device);
    QCOMPARE(message.left(message.indexOf(QStringLiteral("을(를)"))), QStringLiteral("포트 ") + port);
    QVERIFY2(message.contains(says), qPrintable(message));
    // Busy is no permission problem, and the system's bare words never make the sentence.
    QVERIFY2(!message.contains(QStringLiteral("권한")), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("ioctl")), qPrintable(message));
}

void TestSerialComm::noPermissionNamesTheDialoutGroup()
{
    // A node the user may not open: as root, asked in a child that runs as nobody.
    PtyPair pty;
    const QByteArray path = pty.slavePath().toLocal8Bit();
    QCOMPARE(::chmod(path.constData(), 0600), 0);
    int pipeFds[2];
    QCOMPARE(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        qputenv("TQM5150_COM1", path);
        QtSerialComm comm;
        comm.setSettings(QStringLiteral("19200,n,8,1"));
        const bool opened = comm.setPortOpen(true);
        const QByteArray report =
            QByteArray::number(int(comm.errorKind())) + '\n' + comm.errorMessage().toUtf8();
        if (::write(pipeFds[1], report.constData(), size_t(report.size())) < 0)
            ::_exit(4);
        ::_exit(opened ? 1 : 0);
    }
    ::close(pipeFds[1]);
    QByteArray report;
    char buf[1024];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        report.append(buf, n);
    ::close(pipeFds[0]);
    int status = -1;
    ::waitpid(child, &status, 0);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    const QList<QByteArray> parts = report.split('\n');
    QCOMPARE(parts.value(0).toInt(), int(SerialError::NoPermission));
    const QString message = QString::fromUtf8(parts.value(1));
    QVERIFY2(message.contains(QStringLiteral("dialout")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("권한이 없습니다")), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestSerialComm)
#include "tst_serialcomm.moc"
