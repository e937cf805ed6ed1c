// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// How the guidance windows and the version window lead from one to another: buttons, close boxes,
// repeated shows, the keyboard, and the program's life after the main window has gone.
#include "kit/appsetup.h"
#include "tests/guide/guidewindows.h"

#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

using namespace guidetest;

namespace
{

// Returns the class name of the active top-level window, or an empty string when none is active.
// The tests compare this with form names such as "Form6", so they rely on each window's class
// being named like the name passed to show().
QString activeName()
{
    QWidget *w = QApplication::activeWindow();
    return w ? QString::fromLatin1(w->metaObject()->className()) : QString();
}

// Takes the list by value and returns it sorted. Data rows list windows in the order they are
// shown, but openWindows() is compared against the sorted list, so both sides must be sorted the
// same way.
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// The window system's close (title-bar close box or system menu), not a call into the widget.
void closeBox(QWidget *window)
{
    // On failure QVERIFY returns only from this helper, and the calling test goes on running.
    QVERIFY(window && window->windowHandle());
    // Closing the QWindow handle takes the platform's close path, so the widget gets the same
    // close event a close box would send. Calling QWidget::close() directly would not test that
    // path.
    window->windowHandle()->close();
}

} // namespace

class GuideNavigation : public QObject
{
    Q_OBJECT

  private slots:
    // Runs once before any test function.
    void initTestCase() { kit::setupApplication(*qApp); }
    // Runs after every data row. Each row compares openWindows() with exactly its own list, so it
    // must start with no guide windows left over from the previous row.
    void cleanup() { closeAll(); }

    void buttons_data();
    void buttons();
    void secondShowBringsTheSameWindowToFront_data();
    void secondShowBringsTheSameWindowToFront();
    void closeBoxClosesOnlyThatWindow_data();
    void closeBoxClosesOnlyThatWindow();
    void pictureOkAfterUsageWindowClosedBuildsItAnew();
    void keyboard_data();
    void keyboard();
    void programRunsUntilLastWindowCloses();
};

void GuideNavigation::buttons_data()
{
    // The columns are: the windows to show; the window whose child is clicked; that child's object
    // name; the windows expected open afterwards; and the expected active window. For example, in
    // "menu: H/W guide" Form6 is shown and its Command1 is clicked, so only Form5 should be open
    // and active.
    QTest::addColumn<QStringList>("before"); // shown in this order, the last one in front
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("front"); // empty: no expectation

    const QStringList none;
    QTest::newRow("menu: H/W guide") << QStringList{"Form6"} << "Form6"
                                     << "Command1" << QStringList{"Form5"} << "Form5";
    QTest::newRow("menu: S/W guide") << QStringList{"Form6"} << "Form6"
                                     << "Command2" << QStringList{"Form7"} << "Form7";
    QTest::newRow("menu: OK") << QStringList{"Form6"} << "Form6"
                              << "Command3" << none << "";
    // Form5 is already open when the menu's Command1 is clicked. The instance check below then
    // requires that same Form5 to remain, not a second copy.
    QTest::newRow("menu: H/W guide already open") << QStringList{"Form5", "Form6"} << "Form6"
                                                  << "Command1" << QStringList{"Form5"} << "Form5";
    QTest::newRow("menu: version window untouched") << QStringList{"Form4", "Form6"} << "Form6"
                                                    << "Command2" << QStringList{"Form4", "Form7"} << "Form7";
    QTest::newRow("hardware: OK") << QStringList{"Form5"} << "Form5"
                                  << "Command1" << QStringList{"Form6"} << "Form6";
    QTest::newRow("usage: OK without pictures") << QStringList{"Form7"} << "Form7"
                                                << "Command1" << QStringList{"Form6"} << "Form6";
    QTest::newRow("usage: OK closes both pictures") << QStringList{"Form8", "Form9", "Form7"} << "Form7"
                                                    << "Command1" << QStringList{"Form6"} << "Form6";
    QTest::newRow("usage: OK closes the one picture") << QStringList{"Form9", "Form7"} << "Form7"
                                                      << "Command1" << QStringList{"Form6"} << "Form6";
    // Form6 is shown last, so it is in front, and the OK of Form7 behind it is clicked. Form6 is
    // in both lists, so the existing menu must be the one left, not a newly built one.
    QTest::newRow("usage: OK with menu already open") << QStringList{"Form7", "Form6"} << "Form7"
                                                      << "Command1" << QStringList{"Form6"} << "Form6";
    QTest::newRow("usage: port picture") << QStringList{"Form7"} << "Form7"
                                         << "Command2" << QStringList{"Form7", "Form8"} << "Form8";
    QTest::newRow("usage: port picture twice makes no copy")
        << QStringList{"Form8", "Form7"} << "Form7"
        << "Command2" << QStringList{"Form7", "Form8"} << "Form8";
    QTest::newRow("usage: file picture") << QStringList{"Form7"} << "Form7"
                                         << "Command3" << QStringList{"Form7", "Form9"} << "Form9";
    QTest::newRow("usage: both pictures") << QStringList{"Form8", "Form7"} << "Form7"
                                          << "Command3" << QStringList{"Form7", "Form8", "Form9"} << "Form9";
    QTest::newRow("port picture: OK") << QStringList{"Form7", "Form8"} << "Form8"
                                      << "Command1" << QStringList{"Form7"} << "Form7";
    QTest::newRow("file picture: OK leaves the port picture")
        << QStringList{"Form7", "Form8", "Form9"} << "Form9"
        << "Command1" << QStringList{"Form7", "Form8"} << "Form7";
    QTest::newRow("port picture: OK reopens usage") << QStringList{"Form8"} << "Form8"
                                                    << "Command1" << QStringList{"Form7"} << "Form7";
    QTest::newRow("file picture: OK reopens usage") << QStringList{"Form9"} << "Form9"
                                                    << "Command1" << QStringList{"Form7"} << "Form7";
    // With no window left, there is nothing that could be active, so no front window is expected.
    QTest::newRow("version: OK") << QStringList{"Form4"} << "Form4"
                                 << "Command1" << none << "";
    // Form7 stays open, but which window the window system activates after Form4 goes is not
    // checked, so "front" is empty.
    QTest::newRow("version: OK leaves the guide open") << QStringList{"Form7", "Form4"} << "Form4"
                                                       << "Command1" << QStringList{"Form7"} << "";
    // Clicking widgets that are not buttons must change nothing; the same single window stays open
    // and active.
    QTest::newRow("web address is plain text") << QStringList{"Form6"} << "Form6"
                                               << "Label2_3" << QStringList{"Form6"} << "Form6";
    QTest::newRow("logo is a plain picture") << QStringList{"Form6"} << "Form6"
                                             << "Image1" << QStringList{"Form6"} << "Form6";
}

void GuideNavigation::buttons()
{
    QFETCH(QStringList, before);
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QStringList, after);
    QFETCH(QString, front);

    // QPointer turns null when its window is destroyed, so windows closed by the click read as
    // null rather than dangling.
    QMap<QString, QPointer<QWidget>> instances;
    for (const QString &name : before)
        instances[name] = show(name);
    // Checks the setup first, so a failure in show() is not reported as a failure of the click.
    QCOMPARE(openWindows(), sorted(before));

    // loaded(window) is the live instance. findChild searches all descendants by object name.
    QWidget *target = loaded(window)->findChild<QWidget *>(control);
    QVERIFY2(target, qPrintable(control));
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());

    QCOMPARE(openWindows(), sorted(after));
    // A window that was open and still is open is the same window, not a new copy.
    for (auto it = instances.cbegin(); it != instances.cend(); ++it) {
        // Only windows open both before and after are compared. A window that closed and was built
        // again would be a different object and fail this comparison.
        if (after.contains(it.key()))
            QCOMPARE(loaded(it.key()), it.value().data());
    }
    // Activation goes through the window system and is asynchronous, so QTRY_COMPARE retries until
    // it matches or times out.
    if (!front.isEmpty())
        QTRY_COMPARE(activeName(), front);
}

// Each row pairs a window with another one that is shown in between, so the window is no longer
// active when it is shown a second time.
void GuideNavigation::secondShowBringsTheSameWindowToFront_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("other");
    QTest::newRow("version") << "Form4"
                             << "Form6";
    QTest::newRow("hardware") << "Form5"
                              << "Form4";
    QTest::newRow("menu") << "Form6"
                          << "Form4";
    QTest::newRow("usage") << "Form7"
                           << "Form8";
    QTest::newRow("port picture") << "Form8"
                                  << "Form7";
    QTest::newRow("file picture") << "Form9"
                                  << "Form7";
}

void GuideNavigation::secondShowBringsTheSameWindowToFront()
{
    QFETCH(QString, window);
    QFETCH(QString, other);

    QPointer<QWidget> first = show(window);
    // Something the user did in the window must survive the second show.
    first->resize(first->size() + QSize(40, 30));
    const QSize userSize = first->size();
    show(other);
    // Makes sure the first window really lost activation; otherwise the activation check after the
    // second show would pass without proving anything.
    QTRY_COMPARE(activeName(), other);

    // The second show must return the existing instance, not build a new one.
    QCOMPARE(show(window), first.data());
    QTRY_COMPARE(activeName(), window);
    // Exactly two names must be open, so no duplicate of the window was created.
    QCOMPARE(openWindows(), sorted({window, other}));
    QCOMPARE(first->size(), userSize);
}

void GuideNavigation::closeBoxClosesOnlyThatWindow_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("menu") << QStringList{"Form6"} << "Form6" << QStringList{};
    // Unlike the OK button (row "hardware: OK" in buttons_data, which opens Form6), the close box
    // must not bring the menu back.
    QTest::newRow("hardware brings back no menu") << QStringList{"Form5"} << "Form5" << QStringList{};
    QTest::newRow("usage brings back no menu") << QStringList{"Form7"} << "Form7" << QStringList{};
    QTest::newRow("usage leaves the pictures")
        << QStringList{"Form7", "Form8", "Form9"} << "Form7" << QStringList{"Form8", "Form9"};
    QTest::newRow("port picture brings back nothing") << QStringList{"Form8"} << "Form8" << QStringList{};
    QTest::newRow("file picture leaves usage")
        << QStringList{"Form7", "Form9"} << "Form9" << QStringList{"Form7"};
    QTest::newRow("version") << QStringList{"Form6", "Form4"} << "Form4" << QStringList{"Form6"};
}

void GuideNavigation::closeBoxClosesOnlyThatWindow()
{
    QFETCH(QStringList, before);
    QFETCH(QString, window);
    QFETCH(QStringList, after);

    for (const QString &name : before)
        show(name);
    // Guarded so that destruction of the window can be observed below.
    QPointer<QWidget> closed = loaded(window);
    closeBox(closed);
    QCOMPARE(openWindows(), sorted(after));
    // A hidden window would keep the pointer alive; only a destroyed object makes it null.
    QVERIFY2(closed.isNull(), "a closed window is destroyed");
    // After destruction, loaded() is expected to report no instance.
    QCOMPARE(loaded(window), nullptr);
}

void GuideNavigation::pictureOkAfterUsageWindowClosedBuildsItAnew()
{
    QWidget *usage = show("Form7");
    // Per the "usage: port picture" and "usage: file picture" rows, Command2 and Command3 open
    // Form8 and Form9 next to the usage window.
    QTest::mouseClick(usage->findChild<QPushButton *>("Command2"), Qt::LeftButton);
    QTest::mouseClick(usage->findChild<QPushButton *>("Command3"), Qt::LeftButton);
    QCOMPARE(openWindows(), QStringList({"Form7", "Form8", "Form9"}));
    // Leave a trace in the old window that a rebuilt one would not have.
    usage->resize(usage->size() + QSize(50, 50));
    QPointer<QWidget> old = usage;
    // As in "usage leaves the pictures", closing the usage window with its close box leaves both
    // pictures open.
    closeBox(usage);
    QCOMPARE(openWindows(), QStringList({"Form8", "Form9"}));
    QVERIFY(old.isNull());

    QWidget *portPicture = loaded("Form8");
    // The usage window no longer exists, so the picture's OK has to build it again ("port picture:
    // OK reopens usage").
    QTest::mouseClick(portPicture->findChild<QPushButton *>("Command1"), Qt::LeftButton);

    QCOMPARE(openWindows(), QStringList({"Form7", "Form9"}));
    QWidget *rebuilt = loaded("Form7");
    // A fresh size of 640 by 479 instead of the enlarged one shows this is a new window. A pointer
    // comparison could be fooled if memory were reused for the new object.
    QCOMPARE(rebuilt->size(), QSize(640, 479));
    QTRY_COMPARE(activeName(), QString("Form7"));
    // The rebuilt window must start with focus on its OK button, Command1.
    QCOMPARE(rebuilt->focusWidget()->objectName(), QString("Command1"));
}

void GuideNavigation::keyboard_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QStringList>("after");

    // A QKeySequence holds up to four key combinations. keyboard() sends them one by one, so Tab,
    // Tab, Return moves focus twice before pressing.
    const QKeySequence enter(Qt::Key_Return);
    const QKeySequence altE(Qt::ALT | Qt::Key_E);
    QTest::newRow("version: Enter on the focused OK") << "Form4" << enter << QStringList{};
    QTest::newRow("version: keypad Enter")
        << "Form4" << QKeySequence(Qt::KeypadModifier | Qt::Key_Enter) << QStringList{};
    // Escape leaves the window open, so no button of the version window acts as a cancel button.
    QTest::newRow("version: Esc does nothing")
        << "Form4" << QKeySequence(Qt::Key_Escape) << QStringList{"Form4"};
    QTest::newRow("version: Space on the focused OK")
        << "Form4" << QKeySequence(Qt::Key_Space) << QStringList{};
    QTest::newRow("menu: Enter on the first button") << "Form6" << enter << QStringList{"Form5"};
    QTest::newRow("menu: Enter on the second button")
        << "Form6" << QKeySequence(Qt::Key_Tab, Qt::Key_Return) << QStringList{"Form7"};
    QTest::newRow("menu: Enter on the third button")
        << "Form6" << QKeySequence(Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return) << QStringList{};
    QTest::newRow("menu: Esc does nothing")
        << "Form6" << QKeySequence(Qt::Key_Escape) << QStringList{"Form6"};
    // The Alt+letter rows press the buttons' access keys directly, whatever widget has focus.
    QTest::newRow("menu: Alt+H") << "Form6" << QKeySequence(Qt::ALT | Qt::Key_H) << QStringList{"Form5"};
    QTest::newRow("menu: Alt+S") << "Form6" << QKeySequence(Qt::ALT | Qt::Key_S) << QStringList{"Form7"};
    QTest::newRow("menu: Alt+E") << "Form6" << altE << QStringList{};
    QTest::newRow("hardware: Enter") << "Form5" << enter << QStringList{"Form6"};
    QTest::newRow("hardware: Alt+E") << "Form5" << altE << QStringList{"Form6"};
    QTest::newRow("usage: Enter on OK, first in tab order") << "Form7" << enter << QStringList{"Form6"};
    QTest::newRow("usage: Tab to the port picture")
        << "Form7" << QKeySequence(Qt::Key_Tab, Qt::Key_Return) << QStringList{"Form7", "Form8"};
    QTest::newRow("usage: Tab twice to the file picture")
        << "Form7" << QKeySequence(Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return) << QStringList{"Form7", "Form9"};
    QTest::newRow("usage: Alt+E") << "Form7" << altE << QStringList{"Form6"};
    QTest::newRow("usage: Esc does nothing")
        << "Form7" << QKeySequence(Qt::Key_Escape) << QStringList{"Form7"};
    QTest::newRow("port picture: Enter") << "Form8" << enter << QStringList{"Form7"};
    QTest::newRow("port picture: Alt+E") << "Form8" << altE << QStringList{"Form7"};
    QTest::newRow("file picture: Alt+E") << "Form9" << altE << QStringList{"Form7"};
}

void GuideNavigation::keyboard()
{
    QFETCH(QString, window);
    QFETCH(QKeySequence, keys);
    QFETCH(QStringList, after);

    QWidget *w = show(window);
    // Keys below are sent to the focus widget, so the window must be active first or they could
    // land elsewhere.
    QVERIFY(QTest::qWaitForWindowActive(w));
    // keys[i] is one key combination, split here into its key and its modifiers.
    for (int i = 0; i < keys.count(); ++i) {
        // No widget: the key goes where the user's key would, to the focus window.
        QTest::keyClick(static_cast<QWidget *>(nullptr), keys[i].key(), keys[i].keyboardModifiers());
    }
    // An access key clicks the button after a short press animation.
    QTRY_COMPARE(openWindows(), after);
    // If the window is still open, it must be the same instance that received the keys.
    if (after.contains(window))
        QCOMPARE(loaded(window), w);
}

void GuideNavigation::programRunsUntilLastWindowCloses()
{
    // Stands in for the main window, which the guidance windows do not depend on.
    auto *mainWindow = new QWidget;
    mainWindow->setAttribute(Qt::WA_DeleteOnClose);
    mainWindow->show();
    show("Form6");
    show("Form4");

    QStringList events;
    // Context object for the connection and the timers. When it is destroyed at function end, they
    // are dropped, so lambdas holding references to locals cannot run after return.
    QObject guard;
    connect(qApp, &QGuiApplication::lastWindowClosed, &guard, [&] { events << "last window closed"; });
    // name and close are copied into the timer lambda because they do not outlive this call.
    // events is captured by reference because it lives until after exec() returns.
    const auto step = [&](int ms, const QString &name, auto close) {
        QTimer::singleShot(ms, &guard, [&events, name, close] {
            close();
            events << name + " closed";
        });
    };
    // Delays of 0, 20 and 40 ms fix the order of the three closes.
    step(0, "main", [mainWindow] { mainWindow->close(); });
    step(20, "Form6", [] { closeBox(kit::Loaded<Form6>()); });
    step(40, "Form4", [] { closeBox(kit::Loaded<Form4>()); });
    // Only a safety net for a program that never ends; the order of events is what is checked.
    QTimer::singleShot(10000, &guard, [&] {
        events << "gave up";
        QCoreApplication::quit();
    });
    // Runs until the application quits. The main window closing first must not end it; only the
    // last guide window closing should.
    QCoreApplication::exec();

    // "gave up" in the list would mean the loop never ended on its own.
    QCOMPARE(events, QStringList({"main closed", "Form6 closed", "last window closed", "Form4 closed"}));
}

QTEST_MAIN(GuideNavigation)
#include "tst_guide_navigation.moc"
