// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Keys through the window system: a private Xvfb with openbox, real key presses (XTEST, through
// xdotool) to the focused button of a shown window, and the window-manager properties the
// version window carries.
#include "console/form1.h"
#include "console/form2.h"
#include "guide/form4.h"
#include "kit/appsetup.h"
#include "serial/serialcomm.h"
#include "tests/common/msgscript.h"
#include "tests/common/ptypair.h"
#include "tests/common/testmaps.h"
#include "tests/common/xserver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace
{

XServer::Result g_x = XServer::Result::Failed;
QString g_xWhy;

void closeAll()
{
    kit::Unload<Form2>();
    kit::Unload<Form4>();
    kit::Unload<Form1>();
    tqmtest::settle();
}

// Presses a key as the keyboard would: the X server delivers it to the focused window.
bool pressKey(const QString &key)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
    if (!xdotool.waitForStarted())
        return false;
    // The program keeps handling events while the key travels through the server.
    QDeadlineTimer deadline(10000);
    while (!xdotool.waitForFinished(10) && !deadline.hasExpired())
        QCoreApplication::processEvents();
    return xdotool.state() == QProcess::NotRunning && xdotool.exitStatus() == QProcess::NormalExit &&
           xdotool.exitCode() == 0;
}

// The window's properties as xprop reports them, one "NAME...: value" line each.
QString windowProperties(QWidget *window, const char *names)
{
    return QString::fromStdString(
        XServer::capture("xprop -id " + std::to_string(window->winId()) + " " + names + " 2>&1"));
}

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
struct MotifHints {
    uint functions = 0;
    uint decorations = 0;
};
constexpr uint kMwmMinimize = 0x08, kMwmMaximize = 0x10, kMwmClose = 0x20;
constexpr uint kMwmDecorMinimize = 0x20, kMwmDecorMaximize = 0x40;

MotifHints motifHints(const QString &props)
{
    static const QRegularExpression line(
        QStringLiteral("_MOTIF_WM_HINTS\\(_MOTIF_WM_HINTS\\) = (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+)"));
    const auto m = line.match(props);
    MotifHints h;
    if (m.hasMatch()) {
        h.functions = m.captured(2).toUInt(nullptr, 16);
        h.decorations = m.captured(3).toUInt(nullptr, 16);
    }
    return h;
}

} // namespace

class TestConsoleKeys : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup() { closeAll(); }

    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void versionWindowHasNoOwnerAndNoTaskbarButton();
};

void TestConsoleKeys::initTestCase()
{
    if (g_x == XServer::Result::NoXvfb)
        QSKIP(qPrintable(g_xWhy));
    QVERIFY2(g_x == XServer::Result::Started, qPrintable(g_xWhy));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void TestConsoleKeys::init()
{
    qunsetenv("TQM5150_COM1");
}

void TestConsoleKeys::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("key"); // X keysym name
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<QString>("box"); // the message box the button brings up; empty: none
    QTest::addColumn<bool>("windowStays");

    const QString quit = QStringLiteral("프로그램을 종료하시겠습니까?");
    const QString hint = QStringLiteral("통신포트 설정 후 전원을 켜시고 파일열기를 하십시요");
    const QString confirm = QStringLiteral("확인을 누르시고 전원을 켜십시요");
    QTest::newRow("exit button, Return, answered No") << "Form1"
                                                      << "Command1"
                                                      << "Return" << false << quit << true;
    QTest::newRow("exit button, keypad Enter, answered Yes") << "Form1"
                                                             << "Command1"
                                                             << "KP_Enter" << true << quit << false;
    QTest::newRow("exit button, Space still presses it") << "Form1"
                                                         << "Command1"
                                                         << "space" << false << quit << true;
    QTest::newRow("hint button, Return") << "Form1"
                                         << "Command2"
                                         << "Return" << false << hint << true;
    QTest::newRow("port window OK, Return") << "Form2"
                                            << "Command1"
                                            << "Return" << false << confirm << false;
    QTest::newRow("port window OK, keypad Enter") << "Form2"
                                                  << "Command1"
                                                  << "KP_Enter" << false << confirm << false;
    QTest::newRow("port window OK, Space still presses it") << "Form2"
                                                            << "Command1"
                                                            << "space" << false << confirm << false;
    QTest::newRow("version window OK, Return") << "Form4"
                                               << "Command1"
                                               << "Return" << false << QString() << false;
}

void TestConsoleKeys::enterPressesTheFocusedButton()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QString, key);
    QFETCH(bool, answerYes);
    QFETCH(QString, box);
    QFETCH(bool, windowStays);

    MsgScript boxes;
    boxes.answers << (answerYes ? kit::MsgResult::Yes : kit::MsgResult::No);
    PtyPair com1; // the port window opens COM1 as it loads
    com1.bindAs(1);
    Form1 *main = kit::Show<Form1>();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QWidget *w = main;
    if (window == QLatin1String("Form2")) {
        main->Setup_Click();
        w = kit::Loaded<Form2>();
    } else if (window == QLatin1String("Form4")) {
        main->a_c_Click();
        w = kit::Loaded<Form4>();
    }
    QVERIFY(w);
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(QTest::qWaitForWindowActive(w));
    auto *target = w->findChild<QPushButton *>(button);
    QVERIFY(target);
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    int clicks = 0;
    QObject counting; // ends the count with this case, whether or not the button outlives it
    connect(target, &QPushButton::clicked, &counting, [&clicks] { ++clicks; });

    QVERIFY(pressKey(key));
    if (box.isEmpty()) {
        QTRY_VERIFY(clicks == 1);
        QTest::qWait(100);
        QVERIFY(boxes.boxes.isEmpty());
    } else {
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, box);
    }
    QCOMPARE(clicks, 1);
    tqmtest::settle();
    const bool stays = window == QLatin1String("Form1")   ? kit::Loaded<Form1>() != nullptr
                       : window == QLatin1String("Form2") ? kit::Loaded<Form2>() != nullptr
                                                          : kit::Loaded<Form4>() != nullptr;
    QCOMPARE(stays, windowStays);
    // The port window's OK leaves the port as it was.
    if (window == QLatin1String("Form2"))
        QVERIFY(main->MSComm1().PortOpen());
}

void TestConsoleKeys::versionWindowHasNoOwnerAndNoTaskbarButton()
{
    Form1 *main = kit::Show<Form1>();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    main->a_c_Click();
    Form4 *version = kit::Loaded<Form4>();
    QVERIFY(version);
    QVERIFY(QTest::qWaitForWindowExposed(version));
    tqmtest::settle();

    const char *names =
        "WM_TRANSIENT_FOR _NET_WM_STATE _NET_WM_WINDOW_TYPE _NET_WM_ALLOWED_ACTIONS _MOTIF_WM_HINTS";
    const QString props = windowProperties(version, names);
    QVERIFY2(props.contains(QStringLiteral("WM_TRANSIENT_FOR:  not found")), qPrintable(props));
    QVERIFY2(props.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(props));
    QVERIFY2(props.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL")), qPrintable(props));
    QVERIFY2(!props.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")), qPrintable(props));
    // What the window asks for: a title bar with a close box, no minimise or maximise box.
    const MotifHints hints = motifHints(props);
    QVERIFY2(hints.functions & kMwmClose, qPrintable(props));
    QVERIFY2(!(hints.functions & (kMwmMinimize | kMwmMaximize)), qPrintable(props));
    QVERIFY2(!(hints.decorations & (kMwmDecorMinimize | kMwmDecorMaximize)), qPrintable(props));
    // What the window manager lets the user do with it: close and move, not resize or maximise.
    QVERIFY2(props.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")), qPrintable(props));
    for (const char *action : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ"})
        QVERIFY2(!props.contains(QLatin1String(action)), qPrintable(props));

    // The main window, by contrast, has its taskbar button and a full title bar.
    const QString mainProps = windowProperties(main, names);
    QVERIFY2(!mainProps.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(mainProps));
    QVERIFY2(motifHints(mainProps).functions & kMwmMinimize, qPrintable(mainProps));
}

int main(int argc, char *argv[])
{
    XServer x;
    g_x = x.start();
    g_xWhy = x.why();
    qputenv("QT_QPA_PLATFORM", g_x == XServer::Result::Started ? "xcb" : "offscreen");
    QApplication app(argc, argv);
    kit::setupApplication(app);
    QApplication::setQuitOnLastWindowClosed(false);
    TestConsoleKeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_console_keys.moc"
