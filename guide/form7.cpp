// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "guide/form7.h"

#include "guide/controls.h"
#include "guide/form6.h"
#include "guide/form8.h"
#include "guide/form9.h"
#include "kit/geometry.h"

#include <QGroupBox>
#include <QPushButton>

using namespace guide;
using kit::designFont;

// The number is spliced into Label17's text between its parentheses.
QString Form7::afterSalesNumber()
{
    return QStringLiteral("02-555-0150");
}

// All controls below belong to the group box rather than to the window itself.
Form7::Form7()
{
    setWindowTitle(QStringLiteral("* 로베닐 S/W 사용 방법 *"));
    resize(kit::tw(9600), kit::tw(7185));

    // The frame is 9255 by 6855 at 120,120 in a 9600 by 7185 window. That leaves 225 twips on the
    // right and 210 at the bottom.
    auto *frame = new QGroupBox(QStringLiteral("로베닐 S/W 사용법"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setFont(designFont(QStringLiteral("굴림"), 11.25));
    // The palette is copied, changed and set back, because a widget's palette can only be replaced
    // as a whole.
    QPalette pal = frame->palette();
    // Styles take the title colour from either role.
    pal.setColor(QPalette::WindowText, Navy);
    pal.setColor(QPalette::Text, Navy);
    frame->setPalette(pal);
    frame->setGeometry(kit::twRect(120, 120, 9255, 6855));

    // Everything below sits in the frame, at positions relative to its top-left corner; every
    // control names its own font so none takes the frame's.
    const QFont plain = defaultFont();
    const QFont step = designFont(QStringLiteral("굴림"), 9.75);

    // The two warnings are red and sit at left 720 above the numbered steps, which start at left
    // 480.
    addLabel(frame, "Label1_0",
             QStringLiteral("주의1 : 이 프로그램은 MS(마이크로소프트) 운영체제에서만 작동됩니다."), 720, 480,
             plain, Red);
    addLabel(frame, "Label2", QStringLiteral("주의2 : 사용중인 다른 프로그램은 종료하십시요."), 720, 720,
             plain, Red);
    addLabel(frame, "Label3_0", QStringLiteral("1. 프로그램 시작"), 480, 1080, step, DarkBlue);
    addLabel(frame, "Label4", QStringLiteral("2. 통신포트 설정"), 480, 1440, step, DarkBlue);
    // Each picture button is 255 twips tall. It shares its top with the step heading it
    // illustrates: 1440 for the port setting and 2640 for the file opening. Both sit at left 2640,
    // to the right of the heading text.
    auto *command2 =
        addButton(frame, "Command2", QStringLiteral("그림(통신포트설정)"), 2640, 1440, 1815, 255, plain);
    addLabel(frame, "Label5", QStringLiteral("컴퓨터에 연결된 통신 케이블의 통신 포트를 선택 확인하십시요."),
             720, 1680, plain, Navy);
    addLabel(frame, "Label6", QStringLiteral("3. 전원인가"), 480, 2040, step, DarkBlue);
    addLabel(frame, "Label7",
             QStringLiteral(
                 "본체 우측면의 전원 스위치를 OFF위치에서 NORMAL 위치로 이동 후 메시지를 확인하십시요."),
             720, 2280, plain, Navy);
    addLabel(frame, "Label8", QStringLiteral("4. 파일열기"), 480, 2640, step, DarkBlue);
    auto *command3 =
        addButton(frame, "Command3", QStringLiteral("그림(파일열기)"), 2640, 2640, 1815, 255, plain);
    // The caption names the picture; a screen reader also says what pressing the button does.
    command2->setAccessibleDescription(QStringLiteral("통신포트 설정 화면 그림 창을 엽니다"));
    command3->setAccessibleDescription(QStringLiteral("파일 열기 화면 그림 창을 엽니다"));
    addLabel(
        frame, "Label9",
        QStringLiteral(
            "인터넷을 이용해 (주)CORVANE 홈페이지에서 다운받은 MAP데이타를 찾아서 파일 열기를 하십시요."),
        720, 2880, plain, Navy);
    addLabel(frame, "Label10", QStringLiteral("5. 업데이트 진행 중"), 480, 3240, step, DarkBlue);
    addLabel(frame, "Label11",
             QStringLiteral("MAP 데이타 업데이트는 자동으로 실행되며, 일체의 다른 조작을 하지 마십시요."),
             720, 3480, plain, Navy);
    addLabel(frame, "Label12", QStringLiteral("업데이트 시간은 약 5분 정도 소요됩니다."), 720, 3720, plain,
             Navy);
    addLabel(frame, "Label13", QStringLiteral("6. 업데이트 완료 후 메시지 확인"), 480, 4080, step, DarkBlue);
    addLabel(frame, "Label14",
             QStringLiteral("업데이트가 성공적으로 완료되면 성공적으로 완료되었다는 메시지가 표시됩니다."),
             720, 4320, plain, Navy);
    addLabel(
        frame, "Label15",
        QStringLiteral("비정상 메시지가 표시되면 프로그램 종료 후 H/W 설치 및 S/W 수행을 재 수행하십시요."),
        720, 4560, plain, Navy);
    // The red failure notice starts 480 below Label15, a wider gap than the usual 240. It runs on
    // into Label17, which holds the after-sales number.
    addLabel(frame, "Label16",
             QStringLiteral("정상 수행절차에 의해 재 수행을 하여도 실패 메시지가 표시되면 구입처 혹은 "), 720,
             5040, step, Red);
    // QString concatenation builds the line at run time, so changing afterSalesNumber changes the
    // text shown here.
    addLabel(frame, "Label17",
             QStringLiteral("고객지원센터로(") + afterSalesNumber() +
                 QStringLiteral(")로 A/S를 신청하십시요."),
             720, 5280, step, Red);
    addLabel(frame, "Label18", QStringLiteral("7. 프로그램 종료"), 480, 5640, step, DarkBlue);
    addLabel(
        frame, "Label19",
        QStringLiteral("정상적으로 업그레이드가 완료되면 프로그램을 종료하시고 주변 연결을 해제하십시요."),
        720, 5880, plain, Navy);
    // The OK button ends at 6615, which is 6240 plus 375, inside the frame's 6855 height.
    auto *command1 = addButton(frame, "Command1", QStringLiteral("확  인(&E)"), 4320, 6240, 1215, 375, plain);

    // The buttons were made in reading order; the tab order starts at the OK button.
    setTabOrder(command1, command2);
    setTabOrder(command2, command3);
    command1->setFocus();

    connect(command1, &QPushButton::clicked, this, &Form7::Command1_Click);
    connect(command2, &QPushButton::clicked, this, &Form7::Command2_Click);
    connect(command3, &QPushButton::clicked, this, &Form7::Command3_Click);
}

// Both picture windows are unloaded along with this one before the help menu window is shown, so
// no picture is left open behind it.
void Form7::Command1_Click()
{
    kit::Unload<Form7>();
    kit::Unload<Form8>();
    kit::Unload<Form9>();
    kit::Show<Form6>();
}

// This window stays open while the picture is shown, so the steps and the picture can be read side
// by side.
void Form7::Command2_Click()
{
    kit::Show<Form8>();
}

void Form7::Command3_Click()
{
    kit::Show<Form9>();
}
