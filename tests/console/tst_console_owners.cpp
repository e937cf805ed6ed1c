// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Every modal window of the console is owned by the window it belongs to, so that the window
// system keeps it in front of that window: on Windows a click on an unowned box's window raises
// that window over the box, which then seems gone while the window ignores all input. The
// guidance windows stay without an owner (tests/guide). Runs on Linux and, for the Windows build,
// under Wine, where the owner is also checked as Windows sees it.
#include "console/form1.h"
#include "console/form2.h"
#include "console/form3.h"
#include "guide/form6.h"
#include "tests/common/testmaps.h"
#include "tests/common/windowtestmain.h"

#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <memory>

#ifdef Q_OS_WIN
#include <string>
#include <windows.h>
#endif

namespace
{

// A port name that opens nothing, on either system.
#ifdef Q_OS_WIN
const char *const kMissingPort = "\\\\.\\COM241";
#else
const char *const kMissingPort = "/nonexistent/tqm5150-owner-test";
#endif

struct Seen {
    QString title;
    QString owner;                    // object name of the owning window, empty without one
    bool ownedByWindowSystem = false; // the platform window has the owner's as its transient parent
    bool ownedNatively = true;        // on Windows: GetWindow(GW_OWNER) is the owner's HWND
};

// Records every dialog and progress window as it is shown, and answers each dialog with Cancel
// (No) once the window system has it.
#ifdef Q_OS_WIN
// A shown system dialog ("#32770") of this thread.
HWND systemDialog()
{
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hwnd, LPARAM param) -> BOOL {
            wchar_t name[16] = {};
            ::GetClassNameW(hwnd, name, 15);
            if (::IsWindowVisible(hwnd) && std::wstring(name) == L"#32770") {
                *reinterpret_cast<HWND *>(param) = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}
#endif

class ModalWatch : public QObject
{
  public:
    ModalWatch() { qApp->installEventFilter(this); }
    ~ModalWatch() override { qApp->removeEventFilter(this); }
    QList<Seen> seen;

  protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Show)
            return false;
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || !w->isWindow() ||
            !(qobject_cast<QDialog *>(w) || dynamic_cast<Form3 *>(w) || dynamic_cast<Form2 *>(w)))
            return false;
        QWidget *owner = w->parentWidget();
        Seen s{w->windowTitle(), owner ? owner->objectName() : QString()};
#ifdef Q_OS_WIN
        if (qobject_cast<QFileDialog *>(w)) {
            // The system's own dialog: Qt's widget stays off the screen and the system's window,
            // made as the dialog runs, has the owner's window as its owner.
            s.ownedByWindowSystem = owner != nullptr;
            s.ownedNatively = false;
            const qsizetype at = seen.size();
            const HWND ownerWindow = owner ? HWND(owner->winId()) : nullptr;
            QPointer<QDialog> d = qobject_cast<QDialog *>(w);
            auto *poll = new QTimer(w);
            auto tries = std::make_shared<int>(0);
            connect(poll, &QTimer::timeout, w, [this, at, ownerWindow, d, poll, tries] {
                const HWND native = systemDialog();
                if (!native && ++*tries < 100)
                    return;
                seen[at].ownedNatively = native && ::GetWindow(native, GW_OWNER) == ownerWindow;
                poll->stop();
                if (d)
                    d->reject();
            });
            poll->start(50);
            seen << s;
            return false;
        }
#endif
        s.ownedByWindowSystem =
            owner && w->windowHandle() && w->windowHandle()->transientParent() == owner->windowHandle();
#ifdef Q_OS_WIN
        s.ownedNatively = owner && ::GetWindow(HWND(w->winId()), GW_OWNER) == HWND(owner->winId());
#endif
        seen << s;
        if (auto *dialog = qobject_cast<QDialog *>(w)) {
            QPointer<QDialog> d = dialog;
            QTimer::singleShot(0, dialog, [d] {
                if (d)
                    d->reject();
            });
        }
        return false;
    }
};

void closeAll()
{
    kit::Unload<Form6>();
    kit::Unload<Form2>();
    kit::Unload<Form1>();
    tqmtest::settle();
}

Form1 *showMain()
{
    Form1 *main = kit::Show<Form1>();
    if (main && !QTest::qWaitForWindowExposed(main))
        return nullptr;
    return main;
}

} // namespace

class TestConsoleOwners : public QObject
{
    Q_OBJECT
  private slots:
    void init()
    {
        qputenv("TQM5150_COM1", kMissingPort);
        qputenv("TQM5150_COM2", kMissingPort);
    }
    void cleanup() { closeAll(); }

    void modalWindowsHaveTheirOwner_data();
    void modalWindowsHaveTheirOwner();
};

void TestConsoleOwners::modalWindowsHaveTheirOwner_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("titles"); // the windows shown, in order
    QTest::addColumn<QStringList>("owners"); // the owner of each

    QTest::newRow("exit question") << "exit" << QStringList{"프로그램 종료"} << QStringList{"Form1"};
    QTest::newRow("installation hint") << "hint" << QStringList{"Varnhold"} << QStringList{"Form1"};
    QTest::newRow("port error as the port window loads, before it is shown; the port window itself")
        << "setup" << QStringList{"Port Open Error!", "*통신포트설정*"} << QStringList{"Form1", "Form1"};
    QTest::newRow("port error from the shown port window")
        << "pick Com2" << QStringList{"Port Open Error!"} << QStringList{"Form2"};
    QTest::newRow("port confirmation after the port window closed")
        << "port OK" << QStringList{"포트설정완료"} << QStringList{"Form1"};
    QTest::newRow("file dialog") << "open" << QStringList{"*"} << QStringList{"Form1"};
    QTest::newRow("progress window, then the failure box of a port that is not open")
        << "send" << QStringList{"전송 중....", "전송오류"} << QStringList{"Form1", "Form1"};
    QTest::newRow("outcome box while a guidance window is the active one")
        << "outcome" << QStringList{"전송오류"} << QStringList{"Form1"};
}

void TestConsoleOwners::modalWindowsHaveTheirOwner()
{
    QFETCH(QString, action);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, owners);

    Form1 *main = showMain();
    QVERIFY(main);
    if (action == QLatin1String("pick Com2") || action == QLatin1String("port OK")) {
        ModalWatch loading; // the load step's error box for COM1
        main->Setup_Click();
        QVERIFY(kit::Loaded<Form2>());
        QVERIFY(QTest::qWaitForWindowExposed(kit::Loaded<Form2>()));
    }

    ModalWatch watch;
    if (action == QLatin1String("exit")) {
        main->Command1_Click();
    } else if (action == QLatin1String("hint")) {
        main->Command2_Click();
    } else if (action == QLatin1String("setup")) {
        main->Setup_Click();
    } else if (action == QLatin1String("pick Com2")) {
        kit::Loaded<Form2>()->Option5[1]->click();
    } else if (action == QLatin1String("port OK")) {
        kit::Loaded<Form2>()->Command1_Click();
    } else if (action == QLatin1String("open")) {
        main->state().RxCount = 5; // the receiver has answered
        main->Open_Click();
    } else if (action == QLatin1String("send")) {
        const QByteArray map = tqmtest::mapOfFrames(16);
        const QList<QByteArray> lines = map.split('\n');
        main->state().LineCount = 0;
        for (const QByteArray &line : lines) {
            if (!line.trimmed().isEmpty())
                main->state().MapLines[size_t(main->state().LineCount++)] = line.trimmed().toStdString();
        }
        main->Send_Data();
    } else if (action == QLatin1String("outcome")) {
        QWidget *guide = kit::Show<Form6>();
        QVERIFY(QTest::qWaitForWindowActive(guide));
        main->Timer3_Timer();
    }

    QStringList seenTitles, seenOwners;
    for (const Seen &s : watch.seen) {
        seenTitles << (s.title.isEmpty() ? QStringLiteral("*") : s.title);
        seenOwners << s.owner;
        QVERIFY2(s.ownedByWindowSystem, qPrintable(s.title));
        QVERIFY2(s.ownedNatively, qPrintable(s.title));
    }
    // The file dialog's caption is Qt's own (translated); any caption will do there.
    if (titles == QStringList{"*"})
        seenTitles.replaceInStrings(QRegularExpression(QStringLiteral(".+")), QStringLiteral("*"));
    QCOMPARE(seenTitles, titles);
    QCOMPARE(seenOwners, owners);
}

TQM_WINDOW_TEST_MAIN(TestConsoleOwners)

#include "tst_console_owners.moc"
