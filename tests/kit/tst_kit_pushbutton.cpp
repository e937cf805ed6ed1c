// Enter on the focused push button, key event by key event as the platforms deliver them: it
// presses once when the key comes up, however long it was held, and a press whose key went down
// elsewhere (a window that closed in between) neither presses nor swallows the next Enter.
#include "pushbutton.h"
#include "windowtestmain.h"

#include <QKeyEvent>
#include <QTest>

namespace
{

// One key event: 'P' press, 'R' release; a trailing 'r' marks it auto-repeat. "focus" moves the
// focus away from the button and back.
using Steps = QStringList;

} // namespace

class TestKitPushButton : public QObject
{
    Q_OBJECT
  private slots:
    void enter_data();
    void enter();
    void pressingAgainAfterAPressThatClosedTheWindow();
};

void TestKitPushButton::enter_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("clicksBeforeLastStep");

    QTest::newRow("press and release: one click, when the key comes up") << Steps{"P", "R"} << 1 << 0;
    QTest::newRow("held: the repeats press nothing more")
        << Steps{"P", "Rr", "Pr", "Rr", "Pr", "Rr", "Pr", "R"} << 1 << 0;
    // Qt on Windows reports every Enter after a lost release as a held key: a release and a press
    // marked auto-repeat, then the real release.
    QTest::newRow("first Enter after a lost release, marked as a repeat") << Steps{"Rr", "Pr", "R"} << 1 << 0;
    QTest::newRow("a release whose press went to another window") << Steps{"R"} << 0 << 0;
    QTest::newRow("down here, up after the focus moved away") << Steps{"P", "focus", "R"} << 0 << 0;
    QTest::newRow("two presses") << Steps{"P", "R", "P", "R"} << 2 << 1;
}

void TestKitPushButton::enter()
{
    QFETCH(Steps, steps);
    QFETCH(int, clicks);
    QFETCH(int, clicksBeforeLastStep);

    QWidget window;
    auto *button = new kit::PushButton(QStringLiteral("확  인(&E)"), &window);
    auto *other = new kit::PushButton(QStringLiteral("other"), &window);
    other->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    button->setFocus();
    int clicked = 0;
    connect(button, &QPushButton::clicked, [&clicked] { ++clicked; });

    for (const QString &step : steps) {
        if (&step == &steps.constLast())
            QCOMPARE(clicked, clicksBeforeLastStep);
        if (step == QLatin1String("focus")) {
            other->setFocus();
            button->setFocus();
            continue;
        }
        const bool press = step.startsWith(QLatin1Char('P'));
        const bool repeat = step.endsWith(QLatin1Char('r'));
        QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier,
                        QStringLiteral("\r"), repeat);
        QApplication::sendEvent(button, &event);
        QVERIFY(event.isAccepted()); // Enter never reaches the window
        // Down while the key is, as with Space.
        if (press)
            QVERIFY(button->isDown());
    }
    QCOMPARE(clicked, clicks);
    QVERIFY(!button->isDown());
}

void TestKitPushButton::pressingAgainAfterAPressThatClosedTheWindow()
{
    // A button that closes its window, and the next window's button: Enter, Enter.
    QWidget first, second;
    auto *close = new kit::PushButton(QStringLiteral("close"), &first);
    auto *next = new kit::PushButton(QStringLiteral("next"), &second);
    int nextClicks = 0;
    connect(close, &QPushButton::clicked, [&] {
        first.close();
        second.show();
        second.activateWindow();
    });
    connect(next, &QPushButton::clicked, [&nextClicks] { ++nextClicks; });
    first.show();
    QVERIFY(QTest::qWaitForWindowActive(&first));
    close->setFocus();

    QTest::keyPress(static_cast<QWidget *>(nullptr), Qt::Key_Return);
    QVERIFY(first.isVisible()); // the window stays until the key is up
    QTest::keyRelease(static_cast<QWidget *>(nullptr), Qt::Key_Return);
    QVERIFY(!first.isVisible());
    QVERIFY(QTest::qWaitForWindowActive(&second));
    next->setFocus();
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
    QCOMPARE(nextClicks, 1);
}

TQM_WINDOW_TEST_MAIN(TestKitPushButton)

#include "tst_kit_pushbutton.moc"
