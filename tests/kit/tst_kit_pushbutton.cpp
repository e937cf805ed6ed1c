// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Enter on the focused push button, key event by key event as the platforms deliver them: it
// presses once when the key comes up, however long it was held, and a press whose key went down
// elsewhere (a window that closed in between) neither presses nor swallows the next Enter.
#include "kit/pushbutton.h"
#include "tests/common/windowtestmain.h"

#include "kit/geometry.h"

#include <QImage>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleFactory>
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
    void captionHasRoomForALine_data();
    void captionHasRoomForALine();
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

void TestKitPushButton::captionHasRoomForALine_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QSize>("twips");
    QTest::addColumn<qreal>("points");
    // The Windows style is the one the Windows build draws with when the system has no theme
    // (as under Wine).
    for (const char *style : {"Windows", "Fusion"}) {
        QTest::addRow("%s, the guide's picture button (1815 x 255, 9 pt)", style)
            << style << QSize(1815, 255) << qreal(9);
        // As tall as a line of Malgun Gothic, which stands in for 굴림 on a Windows without it.
        QTest::addRow("%s, the picture button with a taller face (10.5 pt)", style)
            << style << QSize(1815, 255) << qreal(10.5);
        QTest::addRow("%s, the main window's exit button (1665 x 375, 9 pt)", style)
            << style << QSize(1665, 375) << qreal(9);
        QTest::addRow("%s, the help menu's guide button (3495 x 495, 11.25 pt)", style)
            << style << QSize(3495, 495) << qreal(11.25);
    }
}

namespace
{

// Rows of `image` in which `text` left marks that `blank` (the same without the caption) lacks.
int captionRows(const QImage &text, const QImage &blank)
{
    int rows = 0;
    for (int y = 0; y < text.height(); ++y) {
        for (int x = 0; x < text.width(); ++x) {
            if (text.pixel(x, y) != blank.pixel(x, y)) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

QImage rendered(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

} // namespace

void TestKitPushButton::captionHasRoomForALine()
{
    QFETCH(QString, style);
    QFETCH(QSize, twips);
    QFETCH(qreal, points);
    const QString previous = QApplication::style()->name();
    QApplication::setStyle(QStyleFactory::create(style));

    // The caption in the designed button, the same button without a caption, and the caption in a
    // button tall enough for anything: the designed one must show as many rows of it.
    const QString caption = QStringLiteral("그림(통신포트설정)");
    const QFont font = kit::designFont(QStringLiteral("굴림"), points);
    const QRect designed = kit::twRect(0, 0, twips.width(), twips.height());
    auto rows = [&](const QRect &geometry) {
        kit::PushButton withText(caption), blank{QString()};
        for (kit::PushButton *b : {&withText, &blank}) {
            b->setFont(font);
            b->setGeometry(geometry);
        }
        return captionRows(rendered(withText), rendered(blank));
    };
    const int inDesign = rows(designed);
    const int whole = rows(QRect(0, 0, designed.width(), 4 * QFontMetrics(font).height()));
    QApplication::setStyle(QStyleFactory::create(previous));

    QVERIFY2(inDesign >= whole,
             qPrintable(QStringLiteral("%1 of %2 rows of the caption shown").arg(inDesign).arg(whole)));
}

TQM_WINDOW_TEST_MAIN(TestKitPushButton)

#include "tst_kit_pushbutton.moc"
