// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Fault drills: every way the line, the port or the map file can let the user down ends in the
// designed message box, with no crash, no hang and no spinning CPU, and the program stays usable.
#include "console/form1.h"
#include "console/form2.h"
#include "console/form3.h"
#include "core/records.h"
#include "serial/qtserialcomm.h"
#include "tests/common/msgscript.h"
#include "tests/common/ptypair.h"
#include "tests/common/testmaps.h"
#include "tests/common/windowtestmain.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace
{

const QString kFailure = QStringLiteral("업그레이드 실패입니다.");
const QString kNotReady = QStringLiteral("전송오류입니다. 포트설정을 하시고 열기하십시요.");
const QString kCannotOpen = QStringLiteral("파일을 열 수 없습니다.");
const QString kPortError =
    QStringLiteral("번 통신포트가 이미 열려있습니다. 다른 포트를 지정하여 사용하십시오");
const QByteArray kMap = ":020000021000EC\r\n:03001000A1B2C3D7\r\n:00000001FF\r\n";

using tqmtest::settle;

double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The program is idle: no storm of events after a fault.
bool staysIdle()
{
    const double before = cpuSeconds();
    QTest::qWait(400);
    return cpuSeconds() - before < 0.15;
}

} // namespace

class TestDrills : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void hangUpBeforeTheStartByte();
    void hangUpDuringTheStartDelay();
    void hangUpAfterTheEndMarker();
    void portThatCannotBeOpened_data();
    void portThatCannotBeOpened();
    void floodOfAMillionCharacters();
    void silentReceiver();
    void hugeSingleLineFile();
    void binaryFile();
    void fileThatVanishesBeforeTheRead();

  private:
    Form1 *start();
    void heard(int chars = 20);
    // The program is still usable: a fresh port and a whole upgrade go through.
    void upgradeStillWorks();
    QString file(const QString &name, const QByteArray &bytes);

    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<MsgScript> m_boxes;
    QTemporaryDir m_dir;
    Form1 *m_form = nullptr;
};

void TestDrills::init()
{
    m_pty = std::make_unique<PtyPair>();
    m_pty->bindAs(1);
    m_boxes = std::make_unique<MsgScript>();
}

void TestDrills::cleanup()
{
    kit::Unload<Form2>();
    kit::Unload<Form1>();
    settle();
    m_boxes.reset();
    m_pty.reset();
}

Form1 *TestDrills::start()
{
    m_form = kit::Show<Form1>();
    m_form->Timer1->stop();
    m_form->Setup_Click();
    kit::Unload<Form2>();
    settle();
    return m_form;
}

void TestDrills::heard(int chars)
{
    const int before = m_form->state().RxCount;
    m_pty->write(QByteArray(chars, 'S'));
    QTRY_COMPARE(int(m_form->state().RxCount), before + chars);
}

QString TestDrills::file(const QString &name, const QByteArray &bytes)
{
    QFile f(m_dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
}

void TestDrills::upgradeStillWorks()
{
    m_pty = std::make_unique<PtyPair>();
    m_pty->bindAs(1);
    m_form->Setup_Click();
    kit::Unload<Form2>();
    QVERIFY(m_form->MSComm1().PortOpen());
    m_form->state().RxCount = 10;
    m_boxes->files = {file(QStringLiteral("again.map"), kMap)};
    m_boxes->answers = {kit::MsgResult::Yes};
    m_form->Open_Click();
    QVERIFY(m_form->Timer2->isActive());
    m_form->Timer2_Timer();
    QCOMPARE(m_pty->read(2000, 20).size(), 20);
    QVERIFY(m_form->Timer3->isActive());
    m_pty->write(QByteArray(67, 'E'));
    QTRY_COMPARE(int(m_form->state().RxCount), 77);
    m_form->Timer3_Timer();
    QCOMPARE(m_boxes->texts().last(), QStringLiteral("업그레이드를 성공적으로 완료했습니다."));
}

void TestDrills::hangUpBeforeTheStartByte()
{
    Form1 *f = start();
    heard();
    m_pty->closeMaster();
    QTRY_VERIFY(!f->MSComm1().PortOpen());
    QVERIFY(staysIdle());
    m_boxes->files = {file(QStringLiteral("a.map"), kMap)};
    f->Open_Click();
    QCOMPARE(m_boxes->texts().last(), kNotReady);
    QVERIFY(!f->Timer2->isActive());
    upgradeStillWorks();
}

void TestDrills::hangUpDuringTheStartDelay()
{
    Form1 *f = start();
    heard();
    m_boxes->files = {file(QStringLiteral("a.map"), kMap)};
    f->Open_Click();
    QVERIFY(f->Timer2->isActive());
    m_pty->closeMaster();
    QTRY_VERIFY(!f->MSComm1().PortOpen());
    QVERIFY(staysIdle());
    f->Timer2_Timer();
    QCOMPARE(m_boxes->texts().last(), kFailure);
    QVERIFY(!f->Timer3->isActive());
    QVERIFY(!kit::Loaded<Form3>());
    upgradeStillWorks();
}

void TestDrills::hangUpAfterTheEndMarker()
{
    Form1 *f = start();
    heard();
    m_boxes->files = {file(QStringLiteral("a.map"), kMap)};
    f->Open_Click();
    f->Timer2_Timer();
    QCOMPARE(m_pty->read(2000, 20).size(), 20);
    m_pty->closeMaster();
    QTRY_VERIFY(!f->MSComm1().PortOpen());
    QVERIFY(staysIdle());
    QVERIFY(f->Timer3->isActive());
    f->Timer3_Timer();
    QCOMPARE(m_boxes->texts().last(), kFailure);
    upgradeStillWorks();
}

void TestDrills::portThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("busy") << "busy";
    QTest::newRow("missing") << "missing";
    QTest::newRow("no access rights") << "access";
}

void TestDrills::portThatCannotBeOpened()
{
    QFETCH(QString, how);
    std::unique_ptr<QtSerialComm> holder;
    if (how == QLatin1String("busy")) {
        holder = std::make_unique<QtSerialComm>();
        QVERIFY(holder->setPortOpen(true));
    } else if (how == QLatin1String("missing")) {
        qputenv("TQM5150_COM1", QDir(m_dir.path()).filePath(QStringLiteral("no-such-tty")).toLocal8Bit());
    } else if (::geteuid() == 0) {
        // Root opens any device node, so ask as an ordinary user, in a child process, whether
        // the port component turns a refused open into a failure that leaves the port closed.
        ::chmod(m_pty->slavePath().toLocal8Bit().constData(), 0600);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            QtSerialComm comm;
            const bool opened = comm.setPortOpen(true);
            ::_exit(opened ? 1 : (comm.PortOpen() ? 2 : 0));
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        // And the program shows the designed box for such a failure: a node it may not open.
        qputenv("TQM5150_COM1", "/proc/self/mem");
    } else {
        ::chmod(m_pty->slavePath().toLocal8Bit().constData(), 0);
    }
    Form1 *f = start();
    QCOMPARE(m_boxes->texts(), QStringList{QStringLiteral("1") + kPortError});
    QCOMPARE(m_boxes->boxes[0].title, QStringLiteral("Port Open Error!"));
    QVERIFY(!f->MSComm1().PortOpen());
    QCOMPARE(f->Label1->text(), QStringLiteral("CommPort Not Open!"));
    holder.reset();
    upgradeStillWorks();
}

void TestDrills::floodOfAMillionCharacters()
{
    Form1 *f = start();
    std::atomic<bool> flooded{false};
    std::thread flood([&] {
        for (int i = 0; i < 1000; ++i)
            m_pty->write(QByteArray(1000, 'F'));
        flooded = true;
    });
    // The window keeps answering while the flood is drained.
    QElapsedTimer responsive;
    responsive.start();
    int ticks = 0;
    QTimer probe;
    connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start(20);
    QTRY_COMPARE_WITH_TIMEOUT(int(f->state().RxCount), 32767, 20000);
    // The rest of the million is drained too (the writer would block on a full line otherwise).
    QTRY_VERIFY_WITH_TIMEOUT(flooded, 60000);
    flood.join();
    QTRY_COMPARE(f->MSComm1().InBufferCount(), 0);
    QVERIFY(ticks > 0);
    QCOMPARE(int(f->state().RxCount), 32767);
    QVERIFY(staysIdle());
    f->Timer3_Timer();
    QCOMPARE(m_boxes->texts().last(), kFailure);
}

void TestDrills::silentReceiver()
{
    Form1 *f = start();
    QTest::qWait(200);
    m_boxes->files = {file(QStringLiteral("a.map"), kMap)};
    f->Open_Click();
    QCOMPARE(m_boxes->texts(), QStringList{kNotReady});
    QVERIFY(m_boxes->filters.isEmpty());
}

void TestDrills::hugeSingleLineFile()
{
    Form1 *f = start();
    heard();
    // 100 MB of one line: a data record that claims 255 bytes, followed by a flood of digits.
    QByteArray line = ":FF000000";
    line += QByteArray(100 * 1024 * 1024, '7');
    m_boxes->files = {file(QStringLiteral("huge.map"), line)};
    f->Open_Click();
    QCOMPARE(f->state().LineCount, 1);
    QCOMPARE(f->state().MapLines[0].size(), size_t(line.size()));
    f->Timer2_Timer();
    const QByteArray wire = m_pty->read(5000, 255 * 6 + 1);
    QCOMPARE(wire.size(), 255 * 6 + 1);
    QCOMPARE(wire.mid(1, 6).toHex(' '), QByteArray("00 00 00 77 89 3a"));
    QVERIFY(f->Timer3->isActive());
}

void TestDrills::binaryFile()
{
    Form1 *f = start();
    heard();
    // One data record first: a file with no frame at all is refused before its question (nothing
    // to send); the binary rest goes out as the console's loop makes of it.
    QByteArray bytes(":0100000041BE\r\n");
    for (int i = 0; i < 64 * 1024; ++i)
        bytes.append(char((i * 131 + 7) & 0xFF));
    m_boxes->files = {file(QStringLiteral("binary.map"), bytes)};
    f->Open_Click();
    QVERIFY(f->state().LineCount > 100);
    const std::string expected = "y" + tqm::encodeWire(f->state().MapLines, f->state().LineCount);
    QVERIFY(expected.size() > 6);
    std::string wire;
    std::thread reader([&] { wire = m_pty->read(20000, qsizetype(expected.size())).toStdString(); });
    f->Timer2_Timer();
    reader.join();
    QVERIFY(!kit::Loaded<Form3>());
    QVERIFY(f->Timer3->isActive());
    QCOMPARE(wire.size(), expected.size());
    QVERIFY(wire == expected);
}

void TestDrills::fileThatVanishesBeforeTheRead()
{
    Form1 *f = start();
    heard();
    const QString path = file(QStringLiteral("gone.map"), kMap);
    kit::OpenDialog::setHandler([&](const QString &) {
        QFile::remove(path);
        return path;
    });
    f->Open_Click();
    QCOMPARE(m_boxes->texts(), QStringList{kCannotOpen});
    QCOMPARE(f->state().LineCount, 0);
    QVERIFY(!f->Timer2->isActive());
}

TQM_WINDOW_TEST_MAIN(TestDrills)

#include "tst_drills.moc"
