// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The built simulator as a separate process, talked to through its link the way the console opens a
// serial port.
#include "tests/sim/frames.h"
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace
{

// Six bytes 0xFFFD..0x10002, across segments 0 and 1.
const QByteArray kImage = QByteArray::fromHex("A0A1A2A3A4A5");

QByteArray smallMapFrames()
{
    QByteArray frames;
    for (int i = 0; i < kImage.size(); ++i) {
        const int address = 0xFFFD + i;
        frames += frame(address >> 16, (address >> 8) & 0xFF, address & 0xFF, quint8(kImage[i]));
    }
    return frames;
}

// The console's end of the line: the port opened read-write without becoming the controlling
// terminal, raw 8-bit, set at once, nothing flushed.
class ConsolePort
{
  public:
    ~ConsolePort() { close(); }

    // Tries again while the device is away (a hung-up line cannot be opened), as a user would.
    bool openWithin(const QString &path, int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!open(path)) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    bool open(const QString &path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return false;
        termios tio{};
        ::tcgetattr(m_fd, &tio);
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B19200);
        return ::tcsetattr(m_fd, TCSANOW, &tio) == 0;
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Reads until the line has been quiet for quietMs, or was hung up. Returns false on hang-up.
    bool read(QByteArray &into, int quietMs)
    {
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, quietMs) == 0)
                return true;
            char buffer[4096];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                into.append(buffer, n);
            else if (n == 0 || errno != EAGAIN)
                return false;
        }
    }
    // Reads until more than `atLeast` characters are in, then until quiet for quietMs.
    bool readMoreThan(QByteArray &into, int atLeast, int quietMs)
    {
        QDeadlineTimer deadline(10000);
        while (into.size() <= atLeast && !deadline.hasExpired())
            if (!read(into, 50))
                return false;
        return into.size() > atLeast && read(into, quietMs);
    }
    // Bytes the simulator has written that this end has not read yet.
    int waiting() const
    {
        int count = 0;
        ::ioctl(m_fd, FIONREAD, &count);
        return count;
    }
    // Reads everything until the simulator hangs the line up; false if it never does.
    bool readUntilHangUp(QByteArray &into) { return !read(into, 10000); }

    // Writes everything; false if the line went away meanwhile.
    bool write(const QByteArray &bytes)
    {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
            } else if (n < 0 && errno == EAGAIN) {
                pollfd p{m_fd, POLLOUT, 0};
                ::poll(&p, 1, 1000);
            } else {
                return false;
            }
        }
        return true;
    }

  private:
    int m_fd = -1;
};

class Simulator
{
  public:
    explicit Simulator(const QStringList &extra)
    {
        QVERIFY(m_dir.isValid());
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(TQM_SIM_EXE,
                        QStringList{"--link", link(), "--boot-delay", "0.1", "--report", reportPath(),
                                    "--image", imagePath(), "--image-format", "bin"} +
                            extra);
    }
    ~Simulator()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QString link() const { return m_dir.filePath("com1"); }
    QString reportPath() const { return m_dir.filePath("report.json"); }
    QString imagePath() const { return m_dir.filePath("image.bin"); }
    QString linkTarget() const { return QFileInfo(link()).symLinkTarget(); }

    bool waitForLink() const
    {
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (QFile::exists(linkTarget()))
                return true;
            QThread::msleep(20);
        }
        return false;
    }
    bool finishedCleanly()
    {
        return m_process.waitForFinished(15000) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }
    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    QJsonObject report() const
    {
        QFile file(reportPath());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }
    QByteArray image() const
    {
        QFile file(imagePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

  private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runToEnd(const QStringList &arguments)
{
    QProcess process;
    process.start(TQM_SIM_EXE, arguments);
    Run run;
    if (process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

class TestSimProcess : public QObject
{
    Q_OBJECT

  private slots:
    void upgrade_data();
    void upgrade();
    void repeatedUpgradeAfterUnplug();
    void nextReceiverWhileThePortStaysOpen();
    void shelfWithAFailingAndAPulledReceiver();
    void floodDoesNotBlockWhenNobodyReads();
    void signalsEndCleanly_data();
    void signalsEndCleanly();
    void commandLine_data();
    void commandLine();
    void refusesToReplaceAFile();
};

void TestSimProcess::upgrade_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("frames");
    QTest::addColumn<int>("total"); // -1: anything but 77 and 78
    QTest::addColumn<int>("badFrames");

    const QByteArray frames = smallMapFrames();
    QTest::newRow("clean upgrade: 77 characters") << QStringList{} << frames << 77 << 0;
    QTest::newRow("--total 90") << QStringList{"--total", "90"} << frames << 90 << 0;
    QTest::newRow("bad checksum: neither 77 nor 78")
        << QStringList{} << frames.left(18) + frame(0, 0, 0, 0x55, 1) + frames.mid(18) << -1 << 1;
    QTest::newRow("--silent: nothing at all") << QStringList{"--silent"} << frames << 0 << 0;
}

void TestSimProcess::upgrade()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, frames);
    QFETCH(int, total);
    QFETCH(int, badFrames);

    Simulator sim(options + QStringList{"--exit-after-end"});
    QVERIFY(sim.waitForLink());
    ConsolePort port;
    QVERIFY(port.open(sim.link()));
    QByteArray heard;
    if (total != 0)
        QVERIFY(port.readMoreThan(heard, 4, 200)); // the start-up text: enough for the console to go ahead
    else
        QVERIFY(port.read(heard, 1000)); // silent: give it time to power on
    QVERIFY(port.write("y"));
    QVERIFY(port.read(heard, 200));
    QVERIFY(port.write(frames + ";"));
    QVERIFY(port.readUntilHangUp(heard));
    QVERIFY(sim.finishedCleanly());

    if (total >= 0)
        QCOMPARE(heard.size(), total);
    else
        QVERIFY2(heard.size() != 77 && heard.size() != 78, heard.constData());
    const QJsonObject report = sim.report();
    QCOMPARE(report["chars_sent"].toInt(), heard.size());
    QCOMPARE(report["frames"].toInt(), 6);
    QCOMPARE(report["bad_frames"].toInt(), badFrames);
    QCOMPARE(report["end_markers"].toInt(), 1);
    QCOMPARE(report["image"]["lowest"].toInt(), 0xFFFD);
    QCOMPARE(report["image"]["segments"].toArray(), (QJsonArray{0, 1}));
    QCOMPARE(sim.image(), kImage);
    QVERIFY(!QFileInfo(sim.link()).isSymLink());
}

void TestSimProcess::repeatedUpgradeAfterUnplug()
{
    Simulator sim({"--unplug-after", "2", "--exit-after-end"});
    QVERIFY(sim.waitForLink());
    QByteArray heard;
    {
        ConsolePort port;
        QVERIFY(port.open(sim.link()));
        QVERIFY(port.readMoreThan(heard, 4, 200));
        port.write("y");
        QVERIFY(port.read(heard, 200));
        port.write(smallMapFrames() + ";"); // may fail part-way: the line goes down
        QVERIFY(port.readUntilHangUp(heard));
    }
    QCOMPARE(heard.size(), 35);

    // The console opens the port again and repeats the whole upgrade.
    ConsolePort port;
    QVERIFY(port.openWithin(sim.link(), 10000));
    QVERIFY(port.read(heard, 300));
    QCOMPARE(heard.size(), 35); // still powered on: no second start-up text
    QVERIFY(port.write("y"));
    QVERIFY(port.read(heard, 200));
    QVERIFY(port.write(smallMapFrames() + ";"));
    QVERIFY(port.readUntilHangUp(heard));
    QVERIFY(sim.finishedCleanly());

    QCOMPARE(heard.size(), 77);
    const QJsonObject report = sim.report();
    QCOMPARE(report["hang_ups"].toInt(), 1);
    QCOMPARE(report["port_opens"].toInt(), 2);
    QCOMPARE(report["frames"].toInt(), 8);
    QCOMPARE(report["sent"]["start_up"].toInt(), 20);
    QCOMPARE(sim.image(), kImage);
}

void TestSimProcess::nextReceiverWhileThePortStaysOpen()
{
    // A desk's port stays open between receivers and says nothing after the answer: the finished
    // receiver still powers off and the next one powers on and talks.
    Simulator sim({"--receivers", "2", "--between", "0.3"});
    QVERIFY(sim.waitForLink());
    ConsolePort port;
    QVERIFY(port.open(sim.link()));
    QByteArray heard;
    QVERIFY(port.readMoreThan(heard, 4, 200));
    const QByteArray startUp = heard;
    QVERIFY(port.write("y"));
    QVERIFY(port.read(heard, 200));
    QVERIFY(port.write(smallMapFrames() + ";"));
    QDeadlineTimer deadline(8000); // the answer, a second's linger, 0.3 s off, the boot
    while (heard.count(startUp) < 2 && !deadline.hasExpired())
        QVERIFY(port.read(heard, 100));
    QCOMPARE(heard.count(startUp), 2);
    QCOMPARE(heard.size(), 77 + startUp.size());
}

void TestSimProcess::shelfWithAFailingAndAPulledReceiver()
{
    // A desk's shelf: the first receiver takes the map, the second answers a clean upgrade with 80
    // characters, the third's cable is pulled after two frames and it is taken away; the fourth
    // comes as after any other.
    Simulator sim(
        {"--receivers", "4", "--between", "0.3", "--fail", "2", "--pull", "3", "--unplug-after", "2"});
    QVERIFY(sim.waitForLink());
    QByteArray heard;
    auto port = std::make_unique<ConsolePort>();
    QVERIFY(port->open(sim.link()));
    QList<int> answered; // characters each receiver said, start-up text to end answer
    for (int unit = 1; unit <= 2; ++unit) {
        heard.clear();
        QVERIFY(port->readMoreThan(heard, 4, 200));
        QVERIFY(port->write("y"));
        QVERIFY(port->read(heard, 200));
        QVERIFY(port->write(smallMapFrames() + ";"));
        QDeadlineTimer deadline(3000); // the answer comes 300 ms after the last ";"
        while (!heard.endsWith("\r\n") || heard.size() < 40) {
            QVERIFY(!deadline.hasExpired());
            QVERIFY(port->read(heard, 100));
        }
        answered.append(int(heard.size()));
    }
    QCOMPARE(answered, (QList<int>{77, 80}));
    // The third: "y", two frames, and the line goes.
    heard.clear();
    QVERIFY(port->readMoreThan(heard, 4, 200));
    QVERIFY(port->write("y"));
    QVERIFY(port->read(heard, 200));
    port->write(smallMapFrames() + ";");
    QVERIFY(port->readUntilHangUp(heard));
    port = std::make_unique<ConsolePort>();
    QVERIFY(port->openWithin(sim.link(), 10000));
    // The fourth powers on after the pause and speaks: a start-up text, not the third's silence.
    heard.clear();
    QVERIFY(port->readMoreThan(heard, 4, 200));
    QVERIFY(heard.startsWith("TQM5150 boot"));
    sim.signal(SIGTERM);
    QVERIFY(sim.finishedCleanly());
    const QJsonArray receivers = sim.report()["receivers"].toArray();
    QCOMPARE(receivers.size(), 4);
    QCOMPARE(receivers[0]["chars_sent"].toInt(), 77);
    QCOMPARE(receivers[1]["chars_sent"].toInt(), 80);
    QCOMPARE(receivers[2]["frames"].toInt(), 2);
    QCOMPARE(receivers[2]["end_answers"].toInt(), 0);
}

void TestSimProcess::floodDoesNotBlockWhenNobodyReads()
{
    Simulator sim({"--flood", "2000000"});
    QVERIFY(sim.waitForLink());
    ConsolePort port;
    QVERIFY(port.open(sim.link()));
    // Powered on and flooding a line that nobody reads: the simulator must still answer signals.
    QDeadlineTimer deadline(10000);
    while (port.waiting() < 1024 && !deadline.hasExpired())
        QThread::msleep(20);
    QVERIFY2(port.waiting() >= 1024, qPrintable(QString::number(port.waiting())));
    QThread::msleep(200);
    sim.signal(SIGTERM);
    QVERIFY(sim.finishedCleanly());
    const QJsonObject report = sim.report();
    const int flood = report["sent"]["flood"].toInt();
    QVERIFY2(flood > 0 && flood < 2000000, qPrintable(QString::number(flood)));
    QCOMPARE(report["unsent"].toInt(), 2000000 - flood);
}

void TestSimProcess::signalsEndCleanly_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestSimProcess::signalsEndCleanly()
{
    QFETCH(int, signal);
    Simulator sim({});
    QVERIFY(sim.waitForLink());
    sim.signal(signal);
    QVERIFY(sim.finishedCleanly());
    QVERIFY(!QFileInfo(sim.link()).isSymLink());
    QCOMPARE(sim.report()["frames"].toInt(-1), 0);
}

void TestSimProcess::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");

    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: tqm5150-sim"
                            << "";
    QTest::newRow("--version names the project's version")
        << QStringList{"--version"} << 0 << "tqm5150-sim " TQM_VERSION "\n"
        << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                    << "unknown option '--bogus'";
    QTest::newRow("bad value") << QStringList{"--image-format", "srec"} << 2 << ""
                               << "needs hex or bin";
    QTest::newRow("a pulled cable needs the frames it is pulled after")
        << QStringList{"--pull", "2"} << 2 << ""
        << "'--pull' needs --unplug-after";
    QTest::newRow("receiver numbers start at 1") << QStringList{"--fail", "1,0"} << 2 << ""
                                                 << "needs receiver numbers from 1";
}

void TestSimProcess::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);

    const Run run = runToEnd(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.out.contains(stdoutHas.toUtf8()), run.out.constData());
    QVERIFY2(run.err.contains(stderrHas.toUtf8()), run.err.constData());
}

void TestSimProcess::refusesToReplaceAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("com1");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();

    const Run run = runToEnd({"--link", path});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("refusing to replace"), run.err.constData());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
}

QTEST_GUILESS_MAIN(TestSimProcess)
#include "tst_sim_process.moc"
