// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "guide/form5.h"

#include "artwork/artwork.h"
#include "guide/controls.h"
#include "guide/form6.h"
#include "kit/geometry.h"

#include <QPushButton>

using namespace guide;
using kit::designFont;

// The constructor sets no window flags and no fixed size, so the user can resize the window;
// resize gives only its starting size, 10275 by 8490 design twips.
Form5::Form5()
{
    setWindowTitle(QStringLiteral("* 로베닐 H/W 업그레이드 설치 방법 *"));
    resize(kit::tw(10275), kit::tw(8490));

    const QFont plain = defaultFont();
    const QFont heading = designFont(QStringLiteral("굴림"), 11.25, true);
    const QFont step = designFont(QStringLiteral("굴림"), 9.75);

    // Each picture's last argument is what a screen reader says for it. The two side views sit on
    // one row at top 360, and the cable and adapter photos sit on a second row at top 2400.
    addPicture(this, "Image1", artwork::kUnitSwitchSide, 240, 360, 4545, 1605,
               QStringLiteral("로베닐 본체 측면 그림: DOWN LOAD 스위치(ON, OFF)와 D/L PORT 단자"));
    addPicture(this, "Image2", artwork::kUnitJackSide, 5400, 360, 4530, 1635,
               QStringLiteral("로베닐 본체 반대쪽 측면 그림: 전원 단자(DC 12V)와 안테나 단자(ANT)"));
    addLabel(this, "Label1_0", QStringLiteral("로베닐 본체 측면"), 1680, 2040, plain);
    addLabel(this, "Label1_1", QStringLiteral("로베닐 본체 측면"), 6960, 2040, plain);
    addPicture(this, "Image3", artwork::kCable, 720, 2400, 1935, 2295,
               QStringLiteral("업데이트 통신 케이블 사진: 한쪽은 9핀 커넥터, 다른 쪽은 작은 원형 플러그"));
    addPicture(this, "Image4", artwork::kAdapter, 5760, 2400, 2055, 2295, QStringLiteral("전원 아답터 사진"));
    addLabel(this, "Label1_2", QStringLiteral("업데이트 통신 케이블"), 2760, 4440, plain);
    addLabel(this, "Label1_3", QStringLiteral("전원 아답터"), 7920, 4440, plain);
    // The text is laid out as an outline. Numbered headings are Navy at left 360 and steps are
    // DarkBlue at left 480. A step's second line, such as Label3_2 at left 720, is indented past
    // the step number.
    addLabel(this, "Label2_0", QStringLiteral("1. 장치간 연결 및 스위치 조작 방법"), 360, 5040, heading,
             Navy);
    addLabel(this, "Label3_0",
             QStringLiteral("1) 전원 아답터를 로베닐 본체에 연결하시고 전원 스위치를 OFF로 하십시요."), 480,
             5400, step, DarkBlue);
    addLabel(this, "Label3_1", QStringLiteral("2) 업데이트 통신 케이블의 한쪽은 본체의 D/L PORT에 끼우고,"),
             480, 5760, step, DarkBlue);
    // Label3_2 finishes the sentence Label3_1 starts. It sits 240 twips lower rather than 360, so
    // the two lines read as one step.
    addLabel(this, "Label3_2", QStringLiteral("다른 한쪽은 컴퓨터 뒷면 통신포트(COM PORT)에 연결하십시요."),
             720, 6000, step, DarkBlue);
    addLabel(this, "Label3_3",
             QStringLiteral("3) 본체 측면의 DOWN LOAD 스위치를 OFF위치에서 ON위치로 이동시키십시요."), 480,
             6360, step, DarkBlue);
    addLabel(this, "Label2_1",
             QStringLiteral("2. 장치 연결이 완료되었으면 통신 포트설정을 하시고 전원을 ON하십시요."), 360,
             6720, heading, Navy);
    addLabel(this, "Label2_2", QStringLiteral("3. 업그레이드 완료 및 연결 해제"), 360, 7080, heading, Navy);
    // The closing lines of heading 3 carry no step number, so they start at left 600 instead of
    // 480.
    addLabel(this, "Label3_4",
             QStringLiteral("업그레이드가 성공적으로 완료되었으면 전원 스위치를 OFF로 하시고,"), 600, 7440,
             step, DarkBlue);
    addLabel(this, "Label3_5", QStringLiteral("프로그램을 종료하시면 됩니다."), 600, 7680, step, DarkBlue);
    // The ampersand makes Alt+E press the button, and the spaces in the caption spread the word
    // across it.
    auto *command1 =
        addButton(this, "Command1", QStringLiteral("확    인(&E)"), 4680, 7920, 1095, 375, plain);

    // Focus goes to the only button, so the keyboard reaches it as soon as the window opens.
    command1->setFocus();
    connect(command1, &QPushButton::clicked, this, &Form5::Command1_Click);
}

void Form5::Command1_Click()
{
    // This window is unloaded before the help menu window is shown, so leaving by OK never leaves
    // both open.
    kit::Unload<Form5>();
    kit::Show<Form6>();
}
