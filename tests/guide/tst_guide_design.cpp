// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What each guidance window and the version window shows: caption, client size, frame, and every
// control's text, place, size, font and colour as the window designs give them (twips).
#include "kit/appsetup.h"
#include "kit/geometry.h"
#include "kit/picture.h"
#include "tests/guide/guidewindows.h"

#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace guidetest;

namespace
{

// One expected child of a window. For pictures, `pic` fills it with an empty family, zero points
// and no colour. Those fields are never read for a picture, because `windows()` leaves the loop
// before the font checks.
struct Control {
    QString name; // design name; "Label2_3" is item 3 of Label2
    QString text; // caption, or for a picture its resource
    QRect twips;  // labels size themselves, so only their left and top count
    QString family;
    // Compared with qFuzzyCompare against the widget's point size, so fractional sizes such as
    // 11.25 and 9.75 must come out as set.
    qreal points;
    bool bold;
    QColor color;        // invalid: the standard text colour
    QString parent = {}; // a frame, or empty for the window itself
};
using Controls = QVector<Control>;

// Label and frame colours are compared for exact equality with the palette's WindowText, so these
// values must match the widgets' colours channel for channel.
const QColor navy(0, 0, 128), darkBlue(0, 0, 192), red(255, 0, 0), lightBlue(128, 128, 255);
// Compared as exact strings with `font().family()`, so the window must carry this family name as
// set, not as a resolved fallback font.
const QString gulim = QStringLiteral("굴림"), gulimChe = QStringLiteral("굴림체");

// Builds a picture row. The resource path goes in `text` and the rectangle is in twips. `parent`
// stays empty, so every picture is expected directly on the window.
Control pic(const char *name, const char *resource, int l, int t, int w, int h)
{
    return {name, QString::fromLatin1(resource), QRect(l, t, w, h), {}, 0, false, {}};
}

} // namespace

// Registers `QVector<Control>` with the meta-type system so it can serve as a QTest data column;
// `addColumn<Controls>` needs this.
Q_DECLARE_METATYPE(Controls)

class GuideDesign : public QObject
{
    Q_OBJECT

  private slots:
    // Runs the program's application set-up once before any window is shown, so the windows are
    // checked under the same application-wide setup the program uses.
    void initTestCase() { kit::setupApplication(*qApp); }
    // Unloads every guidance window and processes the deferred deletes after each row, so no
    // window from one row remains among the top-level widgets of the next.
    void cleanup() { closeAll(); }

    void windows_data();
    void windows();
    void resizingMovesNothing_data();
    void resizingMovesNothing();
};

void GuideDesign::windows_data()
{
    // One control a line, as in the window designs.
    // clang-format off
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("client");
    // True selects the fixed-size checks: minimum and maximum equal to the client size, and no
    // minimise or maximise button. Only the Form4 row sets it.
    QTest::addColumn<bool>("fixedDialog");
    QTest::addColumn<QColor>("background"); // invalid: standard
    // The full list of labels, buttons, group boxes and pictures the window must have, each with
    // its design geometry in twips.
    QTest::addColumn<Controls>("controls");

    // A default QColor is invalid. It stands for "no explicit colour" in the background check and
    // in the label colour check alike.
    const QColor standard;
    const QString webAddress = QStringLiteral("www.corvane.example.com");
    // The only row with a valid background. That makes `windows()` also require
    // `autoFillBackground()` and this grey as the palette's Window colour.
    QTest::newRow("Form6 help menu")
        << "Form6" << "*프로그램 사용법*" << QSize(704, 447) << false << QColor(192, 192, 192)
        << Controls{
               {"Label1_1", "교통안전 시스템 로베닐(TQM5150)", {480, 480, 0, 0}, gulim, 12, true, navy},
               pic("Image1", ":/artwork/logo.svg", 6000, 480, 3765, 1245),
               {"Label4", "로베닐 지도 데이타 업그레이드 방법", {360, 1440, 0, 0}, gulim, 12, true, darkBlue},
               {"Label2_1", "-  로베닐 지도 데이타를 새롭게 갱신하려면 이 프로그램을 설치하셔야 합니다.", {360, 1920, 0, 0}, gulim, 11.25, false, standard},
               {"Label2_6", "- ", {360, 2280, 0, 0}, gulim, 12, false, standard},
               {"Label2_3", webAddress, {720, 2280, 0, 0}, gulim, 12, true, lightBlue},
               {"Label2_2", "자료실에서 프로그램과 갱신데이타들 ", {3960, 2280, 0, 0}, gulim, 11.25, false, standard},
               {"Label2_7", "상시 다운로드 받으실 수 있습니다.", {720, 2640, 0, 0}, gulim, 11.25, false, standard},
               {"Command1", "로베닐 H/W 세팅 방법(&H)", {1440, 3120, 3495, 495}, gulimChe, 11.25, true, standard},
               {"Command2", "로베닐 S/W 사용방법(&S)", {5520, 3120, 3495, 495}, gulimChe, 11.25, true, standard},
               {"Label1_0", "로베닐와 (주)CORVANE", {360, 3960, 0, 0}, gulim, 12, true, standard},
               {"Label2_0", "로베닐 TQM5150는 (주)코르바네에서 개발한 교통안전 시스템입니다.", {600, 4440, 0, 0}, gulim, 11.25, false, standard},
               {"Label2_5", "본 기기는 운전자에게 첨단기술인 위성항법 시스템(GPS)를 도입하여 인공위성에 의한", {600, 4800, 0, 0}, gulim, 11.25, false, standard},
               {"Label3_0", "차량의 현재 위치를 파악하여 교통사고위험지역을 미리 예측하여 운전자에게 음성과", {600, 5160, 0, 0}, gulim, 11.25, false, standard},
               {"Label3_1", "차임등으로 안내하도록 개발된 제품입니다.", {600, 5520, 0, 0}, gulim, 11.25, false, standard},
               {"Command3", "확 인(&E)", {5040, 6000, 1095, 495}, gulim, 11.25, false, standard},
           };

    QTest::newRow("Form5 hardware set-up")
        << "Form5" << "* 로베닐 H/W 업그레이드 설치 방법 *" << QSize(685, 566) << false << standard
        << Controls{
               pic("Image1", ":/artwork/unit-switch-side.svg", 240, 360, 4545, 1605),
               pic("Image2", ":/artwork/unit-jack-side.svg", 5400, 360, 4530, 1635),
               {"Label1_0", "로베닐 본체 측면", {1680, 2040, 0, 0}, gulim, 9, false, standard},
               {"Label1_1", "로베닐 본체 측면", {6960, 2040, 0, 0}, gulim, 9, false, standard},
               pic("Image3", ":/artwork/cable.svg", 720, 2400, 1935, 2295),
               pic("Image4", ":/artwork/adapter.svg", 5760, 2400, 2055, 2295),
               {"Label1_2", "업데이트 통신 케이블", {2760, 4440, 0, 0}, gulim, 9, false, standard},
               {"Label1_3", "전원 아답터", {7920, 4440, 0, 0}, gulim, 9, false, standard},
               {"Label2_0", "1. 장치간 연결 및 스위치 조작 방법", {360, 5040, 0, 0}, gulim, 11.25, true, navy},
               {"Label3_0", "1) 전원 아답터를 로베닐 본체에 연결하시고 전원 스위치를 OFF로 하십시요.", {480, 5400, 0, 0}, gulim, 9.75, false, darkBlue},
               {"Label3_1", "2) 업데이트 통신 케이블의 한쪽은 본체의 D/L PORT에 끼우고,", {480, 5760, 0, 0}, gulim, 9.75, false, darkBlue},
               {"Label3_2", "다른 한쪽은 컴퓨터 뒷면 통신포트(COM PORT)에 연결하십시요.", {720, 6000, 0, 0}, gulim, 9.75, false, darkBlue},
               {"Label3_3", "3) 본체 측면의 DOWN LOAD 스위치를 OFF위치에서 ON위치로 이동시키십시요.", {480, 6360, 0, 0}, gulim, 9.75, false, darkBlue},
               {"Label2_1", "2. 장치 연결이 완료되었으면 통신 포트설정을 하시고 전원을 ON하십시요.", {360, 6720, 0, 0}, gulim, 11.25, true, navy},
               {"Label2_2", "3. 업그레이드 완료 및 연결 해제", {360, 7080, 0, 0}, gulim, 11.25, true, navy},
               {"Label3_4", "업그레이드가 성공적으로 완료되었으면 전원 스위치를 OFF로 하시고,", {600, 7440, 0, 0}, gulim, 9.75, false, darkBlue},
               {"Label3_5", "프로그램을 종료하시면 됩니다.", {600, 7680, 0, 0}, gulim, 9.75, false, darkBlue},
               {"Command1", "확    인(&E)", {4680, 7920, 1095, 375}, gulim, 9, false, standard},
           };

    // Rows carrying this parent must be children of the group box named Frame1 rather than of the
    // window. Frame1 itself has a valid colour because the frame check has no fallback.
    const QString f = QStringLiteral("Frame1");
    QTest::newRow("Form7 software usage")
        << "Form7" << "* 로베닐 S/W 사용 방법 *" << QSize(640, 479) << false << standard
        << Controls{
               {"Frame1", "로베닐 S/W 사용법", {120, 120, 9255, 6855}, gulim, 11.25, false, navy},
               {"Label1_0", "주의1 : 이 프로그램은 MS(마이크로소프트) 운영체제에서만 작동됩니다.", {720, 480, 0, 0}, gulim, 9, false, red, f},
               {"Label2", "주의2 : 사용중인 다른 프로그램은 종료하십시요.", {720, 720, 0, 0}, gulim, 9, false, red, f},
               {"Label3_0", "1. 프로그램 시작", {480, 1080, 0, 0}, gulim, 9.75, false, darkBlue, f},
               {"Label4", "2. 통신포트 설정", {480, 1440, 0, 0}, gulim, 9.75, false, darkBlue, f},
               {"Command2", "그림(통신포트설정)", {2640, 1440, 1815, 255}, gulim, 9, false, standard, f},
               {"Label5", "컴퓨터에 연결된 통신 케이블의 통신 포트를 선택 확인하십시요.", {720, 1680, 0, 0}, gulim, 9, false, navy, f},
               {"Label6", "3. 전원인가", {480, 2040, 0, 0}, gulim, 9.75, false, darkBlue, f},
               {"Label7", "본체 우측면의 전원 스위치를 OFF위치에서 NORMAL 위치로 이동 후 메시지를 확인하십시요.", {720, 2280, 0, 0}, gulim, 9, false, navy, f},
               {"Label8", "4. 파일열기", {480, 2640, 0, 0}, gulim, 9.75, false, darkBlue, f},
               {"Command3", "그림(파일열기)", {2640, 2640, 1815, 255}, gulim, 9, false, standard, f},
               {"Label9", "인터넷을 이용해 (주)CORVANE 홈페이지에서 다운받은 MAP데이타를 찾아서 파일 열기를 하십시요.", {720, 2880, 0, 0}, gulim, 9, false, navy, f},
               {"Label10", "5. 업데이트 진행 중", {480, 3240, 0, 0}, gulim, 9.75, false, darkBlue, f},
               {"Label11", "MAP 데이타 업데이트는 자동으로 실행되며, 일체의 다른 조작을 하지 마십시요.", {720, 3480, 0, 0}, gulim, 9, false, navy, f},
               {"Label12", "업데이트 시간은 약 5분 정도 소요됩니다.", {720, 3720, 0, 0}, gulim, 9, false, navy, f},
               {"Label13", "6. 업데이트 완료 후 메시지 확인", {480, 4080, 0, 0}, gulim, 9.75, false, darkBlue, f},
               {"Label14", "업데이트가 성공적으로 완료되면 성공적으로 완료되었다는 메시지가 표시됩니다.", {720, 4320, 0, 0}, gulim, 9, false, navy, f},
               {"Label15", "비정상 메시지가 표시되면 프로그램 종료 후 H/W 설치 및 S/W 수행을 재 수행하십시요.", {720, 4560, 0, 0}, gulim, 9, false, navy, f},
               {"Label16", "정상 수행절차에 의해 재 수행을 하여도 실패 메시지가 표시되면 구입처 혹은 ", {720, 5040, 0, 0}, gulim, 9.75, false, red, f},
               {"Label17", "고객지원센터로(02-555-0150)로 A/S를 신청하십시요.", {720, 5280, 0, 0}, gulim, 9.75, false, red, f},
               {"Label18", "7. 프로그램 종료", {480, 5640, 0, 0}, gulim, 9.75, false, darkBlue, f},
               {"Label19", "정상적으로 업그레이드가 완료되면 프로그램을 종료하시고 주변 연결을 해제하십시요.", {720, 5880, 0, 0}, gulim, 9, false, navy, f},
               {"Command1", "확  인(&E)", {4320, 6240, 1215, 375}, gulim, 9, false, standard, f},
           };

    QTest::newRow("Form8 port picture")
        << "Form8" << "* 통신포트 확인 *" << QSize(558, 430) << false << standard
        << Controls{
               pic("Image1", ":/artwork/shot-port.png", 120, 120, 8175, 5535),
               {"Command1", "확  인(&E)", {3840, 5880, 975, 375}, gulim, 9, false, standard},
           };

    QTest::newRow("Form9 file picture")
        << "Form9" << "* 파일 열기 *" << QSize(546, 441) << false << standard
        << Controls{
               pic("Image1", ":/artwork/shot-file.png", 120, 120, 8055, 5775),
               {"Command1", "확  인(&E)", {3480, 6120, 1095, 375}, gulim, 9, false, standard},
           };

    // The only fixed dialog. It is also the one window left out of the resize test.
    QTest::newRow("Form4 version")
        << "Form4" << "* Varnhold *" << QSize(218, 152) << true << standard
        << Controls{
               pic("Image1", ":/artwork/wordmark.svg", 600, 240, 1905, 345),
               {"Label1_0", "정보수신기 TQM5150 ", {600, 840, 0, 0}, gulim, 9, false, standard},
               {"Label1_1", "업데이트 프로그램 1.2", {600, 1200, 0, 0}, gulim, 9, false, standard},
               {"Command1", "확  인", {1920, 1680, 1080, 375}, gulim, 9.75, false, standard},
           };
    // clang-format on
}

// Shows the window named by the row, checks its caption, size and frame, then matches every
// control against its row.
void GuideDesign::windows()
{
    QFETCH(QString, window);
    QFETCH(QString, caption);
    QFETCH(QSize, client);
    QFETCH(bool, fixedDialog);
    QFETCH(QColor, background);
    QFETCH(Controls, controls);

    // Waiting for exposure means the size, flags and palette checked below are those of a window
    // actually mapped on screen.
    QWidget *w = show(window);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->windowTitle(), caption);
    // `QWidget::size()` excludes the frame, so this is the client area, for example 704 by 447 for
    // Form6.
    QCOMPARE(w->size(), client);
    QCOMPARE(w->isWindow(), true);
    QCOMPARE(w->parentWidget(), nullptr);

    const Qt::WindowFlags flags = w->windowFlags();
    if (fixedDialog) {
        // Equal minimum and maximum sizes pin the window to its client size, so it cannot be
        // resized.
        QCOMPARE(w->minimumSize(), client);
        QCOMPARE(w->maximumSize(), client);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // Counts as a window of its own for the program's lifetime, and is not of the dialog type,
        // which X11 window managers would tie to the program's other windows.
        QVERIFY(w->testAttribute(Qt::WA_QuitOnClose));
        QCOMPARE(w->windowType(), Qt::Window);
    } else {
        // Any difference between minimum and maximum is enough to count the window as resizable.
        QVERIFY(w->minimumSize() != w->maximumSize());
        QCOMPARE(w->windowType(), Qt::Window);
        QVERIFY(!(flags & Qt::CustomizeWindowHint)); // the full title bar of a normal window
    }
#ifdef Q_OS_WIN
    // As Windows has it: the version window's dialog frame can be neither resized nor maximised,
    // and a window that is never shown owns it, which keeps it off the taskbar. The others have a
    // sizing frame and, without an owner, a taskbar button each.
    const auto hwnd = HWND(w->winId());
    // Reads the native style bits and the owner window straight from the HWND, to check what
    // Windows itself shows.
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    const HWND owner = GetWindow(hwnd, GW_OWNER);
    if (fixedDialog) {
        QVERIFY(!(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX)));
        // The owner must exist, be hidden and not be a Qt widget: a native window that is never
        // shown.
        QVERIFY(owner && !IsWindowVisible(owner) && !QWidget::find(WId(owner)));
    } else {
        QVERIFY((style & WS_THICKFRAME) && (style & WS_MAXIMIZEBOX));
        QVERIFY(owner == nullptr);
    }
#endif
    // An invalid expected background means the window keeps the application's Window colour.
    if (background.isValid()) {
        QVERIFY(w->autoFillBackground());
        QCOMPARE(w->palette().color(QPalette::Window), background);
    } else {
        QCOMPARE(w->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    }

    // Exactly the controls of the design, no more.
    QStringList expectedNames, actualNames;
    // The name lists are sorted before comparing, so the table's order does not matter. A
    // duplicated objectName shows up twice and fails the comparison.
    for (const Control &c : controls)
        expectedNames << c.name;
    for (QWidget *child : w->findChildren<QWidget *>()) {
        // Only these four kinds are counted, so other helper widgets a window creates do not break
        // the exact-set check. Pictures are recognised with `dynamic_cast`.
        if (qobject_cast<QLabel *>(child) || qobject_cast<QPushButton *>(child) ||
            qobject_cast<QGroupBox *>(child) || dynamic_cast<kit::Picture *>(child))
            actualNames << child->objectName();
    }
    expectedNames.sort();
    actualNames.sort();
    QCOMPARE(actualNames, expectedNames);

    for (const Control &c : controls) {
        // A tag such as "Form6.Label2_3", attached to each failure message so the failing control
        // can be found.
        const QByteArray where = (window + QLatin1Char('.') + c.name).toUtf8();
        QWidget *child = w->findChild<QWidget *>(c.name);
        QVERIFY2(child, where);
        // An empty name means the child sits directly on the window; otherwise it is the frame's
        // objectName, matched against the row's `parent`.
        const QString parentName =
            child->parentWidget() == w ? QString() : child->parentWidget()->objectName();
        QVERIFY2(parentName == c.parent, where);
        // Converts the design rectangle from twips to pixels. Label rows give zero width and
        // height, so only the top-left of their rectangle is used.
        const QRect px = kit::twRect(c.twips.left(), c.twips.top(), c.twips.width(), c.twips.height());

        if (auto *picture = dynamic_cast<kit::Picture *>(child)) {
            QVERIFY2(picture->resource() == c.text, where);
            QVERIFY2(picture->geometry() == px, where);
            QVERIFY2(!picture->isNull(), where);
            // Builds without Qt SVG carry renderings made for the box: the size of the box and twice it.
            const QString rendering = c.text.endsWith(QLatin1String(".svg"))
                                          ? c.text.chopped(4) + QLatin1String(".png")
                                          : QString();
            if (!rendering.isEmpty() && QFile::exists(rendering)) {
                QVERIFY2(QImage(rendering).size() == px.size(), where);
                QVERIFY2(QImage(c.text.chopped(4) + QLatin1String("@2x.png")).size() == 2 * px.size(), where);
            }
            // Pictures carry no font or text, so the checks below apply only to labels, buttons
            // and frames.
            continue;
        }
        QVERIFY2(child->font().family() == c.family, where);
        QVERIFY2(qFuzzyCompare(child->font().pointSizeF(), c.points), where);
        QVERIFY2(child->font().bold() == c.bold, where);

        if (auto *label = qobject_cast<QLabel *>(child)) {
            QVERIFY2(label->text() == c.text, where);
            // Plain text with no wrapping keeps each label to a single line whose width follows
            // its own text.
            QVERIFY2(label->textFormat() == Qt::PlainText && !label->wordWrap(), where);
            QVERIFY2(label->pos() == px.topLeft(), where);
            // One line, wide enough for the whole text.
            const QFontMetrics fm(label->font());
            // The label must be at least as wide as its text's advance. Its height must fall
            // between one line height and under two line spacings, so the text fits on exactly one
            // line.
            QVERIFY2(label->width() >= fm.horizontalAdvance(c.text), where);
            QVERIFY2(label->height() >= fm.height() && label->height() < 2 * fm.lineSpacing(), where);
            // A label with no design colour must show the application's standard WindowText.
            const QColor expected =
                c.color.isValid() ? c.color : QApplication::palette().color(QPalette::WindowText);
            QVERIFY2(label->palette().color(QPalette::WindowText) == expected, where);
        } else if (auto *button = qobject_cast<QPushButton *>(child)) {
            QVERIFY2(button->text() == c.text, where);
            QVERIFY2(button->geometry() == px, where);
            // Neither default nor autoDefault, so no button is drawn or treated as the default
            // button.
            QVERIFY2(!button->isDefault() && !button->autoDefault(), where);
        } else if (auto *frame = qobject_cast<QGroupBox *>(child)) {
            QVERIFY2(frame->title() == c.text, where);
            QVERIFY2(frame->geometry() == px, where);
            // Compared without fallback, so a frame row must always give a valid colour.
            QVERIFY2(frame->palette().color(QPalette::WindowText) == c.color, where);
        }
    }

    // The first button in tab order has the focus when the window opens.
    QVERIFY(QTest::qWaitForWindowActive(w));
    // Every row includes a Command1, so this lookup always has a target. It must be the focus
    // widget once the window is active.
    QCOMPARE(QApplication::focusWidget(), w->findChild<QWidget *>("Command1"));
}

// One row per resizable window, taken from `allWindows` minus Form4.
void GuideDesign::resizingMovesNothing_data()
{
    QTest::addColumn<QString>("window");
    for (const QString &name : allWindows) {
        if (name != QLatin1String("Form4")) // the version window cannot be resized
            QTest::newRow(qPrintable(name)) << name;
    }
}

void GuideDesign::resizingMovesNothing()
{
    QFETCH(QString, window);
    QWidget *w = show(window);
    // The children are captured once, so index `i` in `before` always refers to the same widget in
    // `children`.
    const QList<QWidget *> children = w->findChildren<QWidget *>();
    QList<QRect> before;
    for (QWidget *c : children)
        before << c->geometry();

    // Both sizes come from the original size, since the list is built before the loop. Form6's 704
    // by 447 becomes 1408 by 894, then 235 by 149, because `QSize` division rounds.
    for (const QSize &size : {w->size() * 2, w->size() / 3}) {
        w->resize(size);
        QCoreApplication::processEvents();
        // The window must accept even a third of its design size, so its minimum size is at most
        // that.
        QCOMPARE(w->size(), size);
        // No child may move or change size at either size; any geometry change in the children
        // fails here.
        for (int i = 0; i < children.size(); ++i)
            QVERIFY2(children[i]->geometry() == before[i], qPrintable(children[i]->objectName()));
    }
}

// QTEST_MAIN creates the application object the widget tests need, then runs every private slot in
// declaration order.
QTEST_MAIN(GuideDesign)
#include "tst_guide_design.moc"
