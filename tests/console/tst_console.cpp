// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "console/form1.h"
#include "console/form2.h"
#include "console/richlog.h"
#include "console/settingsproblems.h"
#include "guide/form4.h"
#include "guide/form6.h"
#include "serial/portmap.h"
#include "serial/qtserialcomm.h"
#include "tests/common/msgscript.h"
#include "tests/common/ptypair.h"
#include "tests/common/testmaps.h"
#include "tests/common/windowtestmain.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Tail of the port-open error box; tests prepend the port number, as in "2" + kBusy. The box shows
// this same text whether the device is missing, busy or not assigned at all.
const QString kBusy = QStringLiteral("번 통신포트가 이미 열려있습니다. 다른 포트를 지정하여 사용하십시오");

using tqmtest::settle;

// Runs after every test through cleanup(). The main window is unloaded last, and settle() then
// deletes the deferred windows, so the next test's kit::Show starts from fresh instances.
void closeAll()
{
    kit::Unload<Form2>();
    kit::Unload<Form4>();
    kit::Unload<Form6>();
    kit::Unload<Form1>();
    settle();
}

// The main window as the program starts it, with the periodic refresh driven by hand.
Form1 *startMain()
{
    // Timer1 is stopped right after showing, so only tick() advances TickCount and a test decides
    // exactly when the status row refreshes.
    Form1 *f = kit::Show<Form1>();
    f->Timer1->stop();
    return f;
}

// Calls the timer slot directly `times` times. statusRowFollowsThePort shows the row refreshing
// only on every 20th call, which resets TickCount to 0. For example, 19 calls leave the labels
// empty and the count at 19, and the 20th fills them and zeroes it.
void tick(Form1 *f, int times)
{
    for (int i = 0; i < times; ++i)
        f->Timer1_Timer();
}

struct EndCalled {
};

} // namespace

// Each private slot is a QTest case; init and cleanup run around every one, so environment and
// loaded windows never carry over between cases.
class TestConsole : public QObject
{
    Q_OBJECT
  private slots:
    // Only COM1 is cleared here; a case that binds another port, or sets TQM5150_COM2, undoes that
    // itself. With COM1 unset, opening the port window reports COM1 as missing, which
    // closeBoxOfMainWindowUnloadsWithoutAsking relies on.
    void init() { qunsetenv("TQM5150_COM1"); }
    void cleanup() { closeAll(); }

    void mainWindowAsDesigned();
    void portSettingsProblemsBesideHistory();
    void statusRowFollowsThePort();
    void statusRowRefreshesAtTheFirstWakeOfTimer1();
    void hintButtonRefreshesAtOnce();
    void portWindowOpensCom1OnLoad();
    void portSwitchClosesTheOldPortAndOpensTheNew();
    // Paired with the slot below: QTest runs portThatCannotOpenIsReported once per row added here.
    void portThatCannotOpenIsReported_data();
    void portThatCannotOpenIsReported();
    void missingCom1IsReportedBeforeTheWindowShows();
    void portWindowIsASingleInstance();
    void okButtonClosesFirstThenConfirms();
    void closeBoxAsksNothingAndKeepsThePort();
    void exitQuestionNoChangesNothing();
    void exitQuestionYesUnloads();
    void closeBoxOfMainWindowUnloadsWithoutAsking();
    void endMenuEndsWithoutUnloadStep();
    void menusShowSingleInstances();
    void logAppendsAtTheEnd();
    void logReplacesTheSelection();
    void realMessageBoxHasNoIconAndYesAsDefault();
};

void TestConsole::mainWindowAsDesigned()
{
    Form1 *f = startMain();
    QCOMPARE(f->windowTitle(), QStringLiteral("* 로베닐  TQM5150 *"));
    // The layout is checked in exact pixels, so any change of font or style that moves a control
    // fails these comparisons.
    QCOMPARE(f->centralWidget()->size(), QSize(504, 320));
    QCOMPARE(f->File->title(), QStringLiteral("파일 열기(&F)"));
    QCOMPARE(f->Open->text(), QStringLiteral("열기(&O)"));
    QCOMPARE(f->End->text(), QStringLiteral("종료(&X)"));
    QCOMPARE(f->Setup->text(), QStringLiteral("통신포트설정(&S)"));
    QCOMPARE(f->setting->text(), QStringLiteral("설치도우미(&I)"));
    QCOMPARE(f->a_c->text(), QStringLiteral("버전(&V)"));
    QCOMPARE(f->Command1->text(), QStringLiteral("종    료(&X)"));
    QCOMPARE(f->Command2->text(), QStringLiteral("설치 준비(&R)"));
    QCOMPARE(f->Rich->geometry(), QRect(0, 0, 505, 293));
    QCOMPARE(f->Frame1->geometry(), QRect(0, 288, 505, 33));
    QCOMPARE(f->Label1->geometry(), QRect(0, 8, 150, 22));
    QCOMPARE(f->Label2->geometry(), QRect(152, 8, 129, 22));
    QCOMPARE(f->Command2->geometry(), QRect(280, 8, 113, 25));
    QCOMPARE(f->Command1->geometry(), QRect(392, 8, 111, 25));
    QVERIFY(f->Rich->font().bold());
    QCOMPARE(f->Rich->font().pointSizeF(), 11.25);
    QCOMPARE(f->Rich->Text(), QString());
    QVERIFY(f->Command1->nextInFocusChain() == f->Command2 || f->Command2->hasFocus() == false);
    // Timer2 and Timer3 have their intervals set but are not running when the window first shows.
    QCOMPARE(f->Timer2->interval(), 8000);
    QCOMPARE(f->Timer3->interval(), 1000);
    // Twenty ticks of 10 ms a wake: the status refresh on every 20th tick comes every 200 ms.
    QCOMPARE(f->Timer1->interval(), 200);
    QVERIFY(!f->Timer2->isActive());
    QVERIFY(!f->Timer3->isActive());
    // MapLines holds 100001 entries, indexes 0 through 100000, from the start;
    // exitQuestionYesUnloads writes to the last index and expects the size to survive the unload.
    QCOMPARE(f->state().MapLines.size(), size_t(100001));
    QCOMPARE(f->state().RxCount, 0);
    QCOMPARE(f->state().DevReady, 0);
    QCOMPARE(f->state().LineCount, 0);
    // Default port settings, with the port still closed, until the port window opens one.
    QCOMPARE(f->MSComm1().Settings(), QStringLiteral("19200,n,8,1"));
    QVERIFY(!f->MSComm1().PortOpen());
}

void TestConsole::statusRowFollowsThePort()
{
    PtyPair pty;
    pty.bindAs(3);
    Form1 *f = startMain();
    // Nineteen calls leave both labels as loaded: empty, with TickCount at 19.
    tick(f, 19);
    QCOMPARE(f->Label1->text(), QString());
    QCOMPARE(f->Label2->text(), QString());
    QCOMPARE(f->state().TickCount, 19);
    tick(f, 1);
    QCOMPARE(f->state().TickCount, 0);
    QCOMPARE(f->Label1->text(), QStringLiteral("CommPort Not Open!"));
    QCOMPARE(f->Label2->text(), QStringLiteral("19200,n,8,1"));

    QVERIFY(f->MSComm1().setCommPort(3));
    QVERIFY(f->MSComm1().setPortOpen(true));
    // The port is already open, yet the label keeps its old text until the next 20th tick, because
    // the row is only rewritten at a refresh.
    tick(f, 19);
    QCOMPARE(f->Label1->text(), QStringLiteral("CommPort Not Open!"));
    tick(f, 1);
    QCOMPARE(f->Label1->text(), QStringLiteral("COM 3"));

    QVERIFY(f->MSComm1().setPortOpen(false));
    tick(f, 20);
    QCOMPARE(f->Label1->text(), QStringLiteral("CommPort Not Open!"));
}

void TestConsole::statusRowRefreshesAtTheFirstWakeOfTimer1()
{
    // A wake of Timer1 counts the twenty ticks of its 200 ms: the first one refreshes the row, as
    // the twentieth 10 ms tick would have.
    Form1 *f = kit::Show<Form1>();
    QCOMPARE(f->Label1->text(), QString());
    // wait() runs the event loop until the first timeout, so the spy holds exactly one wake when
    // it returns; at 200 ms that comes well within the 2000 ms limit.
    QSignalSpy woke(f->Timer1, &QTimer::timeout);
    QVERIFY(woke.wait(2000));
    QCOMPARE(woke.size(), 1);
    QCOMPARE(f->Label1->text(), QStringLiteral("CommPort Not Open!"));
    QCOMPARE(f->state().TickCount, 0);
}

void TestConsole::hintButtonRefreshesAtOnce()
{
    MsgScript boxes;
    Form1 *f = startMain();
    // The hint button shows one OK box. The labels are filled without any tick, so the click
    // refreshes the row itself.
    QTest::mouseClick(f->Command2, Qt::LeftButton);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("통신포트 설정 후 전원을 켜시고 파일열기를 하십시요"));
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Varnhold"));
    QVERIFY(boxes.boxes[0].buttons == kit::MsgButtons::Ok);
    QCOMPARE(f->Label1->text(), QStringLiteral("CommPort Not Open!"));
    QCOMPARE(f->Label2->text(), QStringLiteral("19200,n,8,1"));
}

void TestConsole::portWindowOpensCom1OnLoad()
{
    MsgScript boxes;
    PtyPair com1;
    com1.bindAs(1);
    Form1 *f = startMain();
    // Loading the port window opens COM1 at once. With a pty bound as COM1 this gives no box and
    // leaves the first option checked.
    f->Setup->trigger();
    Form2 *port = kit::Loaded<Form2>();
    QVERIFY(port);
    QCOMPARE(port->windowTitle(), QStringLiteral("*통신포트설정*"));
    QVERIFY(port->Option5[0]->isChecked());
    QVERIFY(f->MSComm1().PortOpen());
    QCOMPARE(f->MSComm1().CommPort(), 1);
    QVERIFY(boxes.boxes.isEmpty());
    tick(f, 20);
    QCOMPARE(f->Label1->text(), QStringLiteral("COM 1"));
    // Bytes written now reach the device behind COM1.
    QVERIFY(f->MSComm1().Output("y"));
    // Waits up to 2000 ms but returns as soon as one byte arrives on the master side.
    QCOMPARE(com1.read(2000, 1), QByteArray("y"));
}

void TestConsole::portSwitchClosesTheOldPortAndOpensTheNew()
{
    MsgScript boxes;
    PtyPair com1, com3;
    com1.bindAs(1);
    com3.bindAs(3);
    Form1 *f = startMain();
    f->Setup_Click();
    Form2 *port = kit::Loaded<Form2>();
    // Option5 is indexed from 0, so index 2 picks COM3. The old port is closed before the new one
    // opens.
    QTest::mouseClick(port->Option5[2], Qt::LeftButton);
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(f->MSComm1().PortOpen());
    QCOMPARE(f->MSComm1().CommPort(), 3);
    // COM1 was released: another user can open it now.
    QtSerialComm other;
    QVERIFY(other.setCommPort(1));
    QVERIFY(other.setPortOpen(true));
}

void TestConsole::portThatCannotOpenIsReported_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("logged"); // what the message log says after the box
    QTest::newRow("missing device")
        << "missing"
        << "포트 COM2 (/nonexistent/tty-for-test)을(를) 열 수 없습니다: 그런 포트가 없습니다.";
    // For the busy case only the tail is compared, because the device path in the log is the pty's
    // run-time name.
    QTest::newRow("device in use") << "busy"
                                   << "을(를) 열 수 없습니다: 다른 프로그램이 쓰고 있습니다.";
    QTest::newRow("no port behind the number") << "nothing"
                                               << "포트 COM2을(를) 열 수 없습니다: 그런 포트가 없습니다.";
}

void TestConsole::portThatCannotOpenIsReported()
{
    QFETCH(QString, cause);
    MsgScript boxes;
    PtyPair com1, com2;
    com1.bindAs(1);
    // In the busy case this second QtSerialComm keeps COM2 open until the case ends, so the
    // window's attempt finds the device in use.
    std::unique_ptr<QtSerialComm> holder;
    // Neither this machine's ports nor the user's settings file take part.
    const PortLister savedLister = setPortLister([] { return QStringList{}; });
    QTemporaryDir config;
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // The guard runs on every way out of the case, including an early return from a failed
    // QVERIFY, so COM2 and the environment never leak into later cases.
    auto restore = qScopeGuard([&] {
        setPortLister(savedLister);
        savedConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", savedConfig);
        qunsetenv("TQM5150_COM2");
    });
    if (cause == QLatin1String("busy")) {
        com2.bindAs(2);
        holder = std::make_unique<QtSerialComm>();
        holder->setCommPort(2);
        QVERIFY(holder->setPortOpen(true));
    } else if (cause == QLatin1String("missing")) {
        qputenv("TQM5150_COM2", "/nonexistent/tty-for-test");
    } else {
        qunsetenv("TQM5150_COM2");
        // Confirms the precondition of this row: with no variable, no listed port and no settings
        // file, COM2 has no source.
        QCOMPARE(portAssignment(2).source, PortSource::Missing);
    }
    Form1 *f = startMain();
    f->Setup_Click();
    Form2 *port = kit::Loaded<Form2>();
    QVERIFY(f->MSComm1().PortOpen());
    QString labelWhenBoxShown;
    QString logWhenBoxShown;
    boxes.onShow = [&](const ShownBox &) {
        labelWhenBoxShown = f->Label1->text();
        logWhenBoxShown = f->Rich->Text();
    };
    // Option index 1 is COM2; the click first closes COM1 and then fails to open COM2.
    QTest::mouseClick(port->Option5[1], Qt::LeftButton);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("2") + kBusy);
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("Port Open Error!"));
    QVERIFY(boxes.boxes[0].buttons == kit::MsgButtons::Ok);
    // The old port was closed and stays closed; the picked option stays selected.
    QVERIFY(!f->MSComm1().PortOpen());
    QVERIFY(port->Option5[1]->isChecked());
    QCOMPARE(f->Label1->text(), QStringLiteral("CommPort Not Open!"));
    QCOMPARE(labelWhenBoxShown, QString()); // the refresh comes after the box
    // The box keeps its one designed text; the log names the cause, after the box.
    QFETCH(QString, logged);
    QVERIFY2(f->Rich->Text().contains(logged), qPrintable(f->Rich->Text()));
    QVERIFY(logWhenBoxShown.isEmpty());
}

void TestConsole::missingCom1IsReportedBeforeTheWindowShows()
{
    MsgScript boxes;
    qputenv("TQM5150_COM1", "/nonexistent/tty-for-test");
    Form1 *f = startMain();
    bool visibleAtBox = true;
    boxes.onShow = [&](const ShownBox &) {
        Form2 *port = kit::Loaded<Form2>();
        visibleAtBox = port && port->isVisible();
    };
    f->Setup_Click();
    // The failure is reported while the port window is loading, before it becomes visible. It then
    // shows with COM1 still selected and the port closed.
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("1") + kBusy});
    QVERIFY(!visibleAtBox);
    Form2 *port = kit::Loaded<Form2>();
    QVERIFY(port && port->isVisible());
    QVERIFY(port->Option5[0]->isChecked());
    QVERIFY(!f->MSComm1().PortOpen());
    QCOMPARE(f->Label1->text(), QStringLiteral("CommPort Not Open!"));
}

void TestConsole::portWindowIsASingleInstance()
{
    MsgScript boxes;
    PtyPair com1, com4;
    com1.bindAs(1);
    com4.bindAs(4);
    Form1 *f = startMain();
    f->Setup_Click();
    Form2 *first = kit::Loaded<Form2>();
    // Index 3 picks COM4.
    first->Option5[3]->click();
    QCOMPARE(f->MSComm1().CommPort(), 4);
    // A second Setup on an already loaded window only shows it again; the load-time open of COM1
    // does not run twice.
    f->Setup_Click();
    // Shown again, not loaded again: the port is not switched back to COM1.
    QCOMPARE(kit::Loaded<Form2>(), first);
    QCOMPARE(f->MSComm1().CommPort(), 4);
    QVERIFY(f->MSComm1().PortOpen());
    QVERIFY(first->Option5[3]->isChecked());
}

void TestConsole::okButtonClosesFirstThenConfirms()
{
    MsgScript boxes;
    PtyPair com1;
    com1.bindAs(1);
    Form1 *f = startMain();
    f->Setup_Click();
    Form2 *port = kit::Loaded<Form2>();
    bool portWindowGoneAtBox = false;
    // Inside the box, the port window is already unloaded: OK closes first and confirms
    // afterwards.
    boxes.onShow = [&](const ShownBox &) { portWindowGoneAtBox = kit::Loaded<Form2>() == nullptr; };
    QTest::mouseClick(port->Command1, Qt::LeftButton);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("확인을 누르시고 전원을 켜십시요"));
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("포트설정완료"));
    QVERIFY(portWindowGoneAtBox);
    QVERIFY(f->MSComm1().PortOpen());
    settle();
    // A new window starts over with COM1.
    f->Setup_Click();
    QVERIFY(kit::Loaded<Form2>()->Option5[0]->isChecked());
}

void TestConsole::closeBoxAsksNothingAndKeepsThePort()
{
    MsgScript boxes;
    PtyPair com1;
    com1.bindAs(1);
    Form1 *f = startMain();
    f->Setup_Click();
    // The close box unloads the port window without asking anything and leaves the port open.
    kit::Loaded<Form2>()->close();
    QVERIFY(!kit::Loaded<Form2>());
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(f->MSComm1().PortOpen());
}

void TestConsole::exitQuestionNoChangesNothing()
{
    MsgScript boxes;
    PtyPair com1;
    com1.bindAs(1);
    Form1 *f = startMain();
    f->Setup_Click();
    f->Rich->setText(QStringLiteral("log line\r\n"));
    f->state().LineCount = 3;
    f->state().MapLines[0] = ":00000001FF";
    // MsgScript answers Yes/No boxes from this queue in order; here the single exit question gets
    // No.
    boxes.answers = {kit::MsgResult::No};
    QTest::mouseClick(f->Command1, Qt::LeftButton);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("프로그램을 종료하시겠습니까?"));
    QCOMPARE(boxes.boxes[0].title, QStringLiteral("프로그램 종료"));
    QVERIFY(boxes.boxes[0].buttons == kit::MsgButtons::YesNo);
    // After No, the main window, the log, the line count, the map, the port and the port window
    // are all left as they were.
    QCOMPARE(kit::Loaded<Form1>(), f);
    QCOMPARE(f->Rich->Text(), QStringLiteral("log line\r\n"));
    QCOMPARE(f->state().LineCount, 3);
    QCOMPARE(f->state().MapLines[0], std::string(":00000001FF"));
    QVERIFY(f->MSComm1().PortOpen());
    QVERIFY(kit::Loaded<Form2>());
}

void TestConsole::exitQuestionYesUnloads()
{
    MsgScript boxes;
    PtyPair com1;
    com1.bindAs(1);
    Form1 *f = startMain();
    f->Setup_Click();
    f->Rich->setText(QStringLiteral("log line\r\n"));
    f->state().LineCount = 2;
    f->state().MapLines[0] = "a";
    f->state().MapLines[100000] = "z";
    boxes.answers = {kit::MsgResult::Yes};
    bool destroyed = false;
    QObject::connect(f, &QObject::destroyed, [&] { destroyed = true; });
    // Yes clears the log, the line count and every map entry, but keeps the size at 100001; both
    // windows are then unloaded.
    f->Command1_Click();
    QCOMPARE(f->Rich->Text(), QString());
    QCOMPARE(f->state().LineCount, 0);
    QVERIFY(f->state().MapLines[0].empty());
    QVERIFY(f->state().MapLines[100000].empty());
    QCOMPARE(f->state().MapLines.size(), size_t(100001));
    QVERIFY(!kit::Loaded<Form1>());
    QVERIFY(!kit::Loaded<Form2>());
    // The unloaded window is deleted only once deferred deletes run, so the destroyed signal fires
    // here and not during the click.
    settle();
    QVERIFY(destroyed); // the window goes once the event loop gets to it
    // The port went with the window: COM1 is free again.
    QtSerialComm other;
    QVERIFY(other.setPortOpen(true));
}

void TestConsole::closeBoxOfMainWindowUnloadsWithoutAsking()
{
    MsgScript boxes;
    Form1 *f = startMain();
    // No pty is bound and init cleared COM1, so this yields exactly one error box, which is
    // cleared so that only boxes from the close are counted.
    f->Setup_Click(); // COM1 missing: one error box
    boxes.boxes.clear();
    kit::Show<Form6>();
    f->state().MapLines[5] = "x";
    f->state().LineCount = 6;
    f->close();
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(!kit::Loaded<Form1>());
    QVERIFY(!kit::Loaded<Form2>());
    QVERIFY(kit::Loaded<Form6>()); // guidance windows outlive the main window
}

void TestConsole::endMenuEndsWithoutUnloadStep()
{
    // End never returns, and an exception must not unwind through Qt's signal delivery, so the
    // menu item is triggered in a child process whose end handler reports what it saw.
    Form1 *f = startMain();
    f->state().MapLines[0] = "kept";
    // The forked child gets a copy of the loaded main window and its state, so the parent's
    // windows are left untouched.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Exits 42 only if the main window is still loaded with its map entry unchanged when End
        // runs, which shows that End ran no unload step. _exit skips the destructors of the copied
        // application.
        kit::setEndHandler([] {
            Form1 *main = kit::Loaded<Form1>();
            const bool untouched = main && main->state().MapLines[0] == "kept";
            ::_exit(untouched ? 42 : 1);
        });
        f->End->trigger();
        ::_exit(2); // End returned
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    // 42 is the only passing status: 1 means the state was touched, and 2 means End returned.
    QCOMPARE(WEXITSTATUS(status), 42);
}

void TestConsole::menusShowSingleInstances()
{
    Form1 *f = startMain();
    f->setting->trigger();
    Form6 *help = kit::Loaded<Form6>();
    QVERIFY(help && help->isVisible());
    f->setting->trigger();
    QCOMPARE(kit::Loaded<Form6>(), help);
    f->a_c->trigger();
    Form4 *version = kit::Loaded<Form4>();
    QVERIFY(version && version->isVisible());
    f->a_c->trigger();
    QCOMPARE(kit::Loaded<Form4>(), version);
    // Counts visible top-level Form4 widgets, so a second, unregistered version window would also
    // be caught.
    int form4s = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        form4s += (dynamic_cast<Form4 *>(w) && w->isVisible());
    QCOMPARE(form4s, 1);
}

void TestConsole::logAppendsAtTheEnd()
{
    RichLog log;
    log.setText(QStringLiteral("first\r\nsecond"));
    // "first" (5), CR LF (2) and "second" (6) make 13.
    QCOMPARE(log.Text().size(), 13);
    // Wherever the caret or the user's selection is, the line goes to the very end.
    log.setSelStart(2);
    QTextCursor c = log.textCursor();
    c.setPosition(1);
    c.setPosition(4, QTextCursor::KeepAnchor);
    log.setTextCursor(c);
    // Moving the caret to the end collapses the selection made just before, which the empty
    // SelText confirms.
    log.setSelStart(int(log.Text().size()));
    QCOMPARE(log.SelText(), QString());
    log.setSelText(QStringLiteral("전송 준비를 하고있습니다....\r\n"));
    QCOMPARE(log.Text(), QStringLiteral("first\r\nsecond전송 준비를 하고있습니다....\r\n"));
    // After the insert the caret sits past the new text, at the new end of the log.
    QCOMPARE(log.SelStart(), int(log.Text().size()));
    log.setSelStart(int(log.Text().size()));
    log.setSelText(QStringLiteral("next\r\n"));
    QCOMPARE(log.Text(), QStringLiteral("first\r\nsecond전송 준비를 하고있습니다....\r\nnext\r\n"));
}

void TestConsole::logReplacesTheSelection()
{
    RichLog log;
    log.setText(QStringLiteral("abc\r\ndef\r\n"));
    log.setSelText(QString()); // nothing selected: nothing changes
    QCOMPARE(log.Text(), QStringLiteral("abc\r\ndef\r\n"));
    QTextCursor c = log.textCursor();
    c.setPosition(1);
    // The expected SelText shows that the line end takes one cursor position: positions 1 to 5
    // cover b, c, the line end and d, and SelText gives the line end back as CR LF.
    c.setPosition(5, QTextCursor::KeepAnchor); // "bc", the line end and "d"
    log.setTextCursor(c);
    QCOMPARE(log.SelText(), QStringLiteral("bc\r\nd"));
    log.setSelText(QString());
    // Removing that span joins "a" to "ef".
    QCOMPARE(log.Text(), QStringLiteral("aef\r\n"));
    log.setText(QString());
    QCOMPARE(log.Text(), QString());
}

void TestConsole::realMessageBoxHasNoIconAndYesAsDefault()
{
    // The box is created but not shown, so its properties can be read before exec.
    std::unique_ptr<QMessageBox> box(kit::createMessageBox(
        QStringLiteral("파일 전송을 하시겠습니까?"), QStringLiteral("파일전송"), kit::MsgButtons::YesNo));
    QCOMPARE(box->icon(), QMessageBox::NoIcon);
    QCOMPARE(box->text(), QStringLiteral("파일 전송을 하시겠습니까?"));
    QCOMPARE(box->windowTitle(), QStringLiteral("파일전송"));
    QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
    // The standard buttons speak Korean.
    QVERIFY2(box->button(QMessageBox::Yes)->text().contains(QStringLiteral("예")),
             qPrintable(box->button(QMessageBox::Yes)->text()));
    std::unique_ptr<QMessageBox> ok(
        kit::createMessageBox(QStringLiteral("x"), QStringLiteral("y"), kit::MsgButtons::Ok));
    QCOMPARE(ok->standardButtons(), QMessageBox::Ok);
    QCOMPARE(ok->icon(), QMessageBox::NoIcon);
    // Pressing Enter in the shown box answers Yes.
    QTimer::singleShot(0, box.get(), [&] { QTest::keyClick(box.get(), Qt::Key_Return); });
    QCOMPARE(box->exec(), int(QMessageBox::Yes));
}

// The console's windows show nothing beyond their design: a line of the port settings file it
// cannot understand goes to a file beside the history, once, naming file and line.
void TestConsole::portSettingsProblemsBesideHistory()
{
    // Config and state are pointed at temporary directories, so neither the user's settings file
    // nor the real history directory is read or written.
    QTemporaryDir config, state;
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME"), savedState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    // The current reporter is taken out and kept, so the guard can put it back.
    const PortSettingsReporter savedReporter = setPortSettingsReporter({});
    auto restore = qScopeGuard([&] {
        setPortSettingsReporter(savedReporter);
        for (const auto &[name, value] :
             {std::pair{"XDG_CONFIG_HOME", savedConfig}, {"XDG_STATE_HOME", savedState}}) {
            // isNull tells a variable that was unset from one that was set but empty, so each is
            // restored exactly as it was found.
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    });
    QVERIFY(QDir().mkpath(config.path() + QStringLiteral("/tqm5150")));
    QFile ini(portSettingsPath());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[ports]\nCOM1=/dev/ttyUSB0\nCOM7=/dev/ttyUSB1\n");
    ini.close();

    writePortSettingsProblemsBesideHistory();
    for (int i = 0; i < 3; ++i) // read at every look-up, told once
        QCOMPARE(portDevice(1), QStringLiteral("/dev/ttyUSB0"));
    // The problems file lives under the state directory, beside the history, not beside the
    // settings file.
    QCOMPARE(QFileInfo(portSettingsProblemsPath()).absolutePath(), state.path() + QStringLiteral("/tqm5150"));
    QFile problems(portSettingsProblemsPath());
    QVERIFY(problems.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(problems.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Three look-ups and one unreadable line produce exactly one report line.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(portSettingsPath() + QStringLiteral(":3: ")) &&
                 lines.first().contains(QStringLiteral("COM7=/dev/ttyUSB1")),
             qPrintable(lines.first()));
}

// Expands to a main() that sets the application up like the program and runs every slot of
// TestConsole.
TQM_WINDOW_TEST_MAIN(TestConsole)

#include "tst_console.moc"
