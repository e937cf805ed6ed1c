// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "guide/form6.h"

#include "artwork/artwork.h"
#include "guide/controls.h"
#include "guide/form5.h"
#include "guide/form7.h"
#include "kit/geometry.h"

#include <QPushButton>

using namespace guide;
using kit::designFont;

// The function is static, so it needs no window, and Label2_3 takes its text from it.
QString Form6::webAddress()
{
    return QStringLiteral("www.corvane.example.com");
}

Form6::Form6()
{
    setWindowTitle(QStringLiteral("*프로그램 사용법*"));
    resize(kit::tw(10560), kit::tw(6705));
    // Labels do not fill their own background, so this grey shows behind every text in the window.
    setBackground(this, LightGrey);

    const QFont heading = designFont(QStringLiteral("굴림"), 12, true);
    const QFont body = designFont(QStringLiteral("굴림"), 11.25);
    const QFont buttonFont = designFont(QStringLiteral("굴림체"), 11.25, true);

    // The title label and the logo share top 480. The logo's box, 3765 twips wide from left 6000,
    // ends at 9765, inside the 10560 window.
    addLabel(this, "Label1_1", QStringLiteral("교통안전 시스템 로베닐(TQM5150)"), 480, 480, heading, Navy);
    addPicture(this, "Image1", artwork::kLogo, 6000, 480, 3765, 1245, QStringLiteral("로베닐 제품 로고"));
    addLabel(this, "Label4", QStringLiteral("로베닐 지도 데이타 업그레이드 방법"), 360, 1440, heading,
             DarkBlue);
    addLabel(this, "Label2_1",
             QStringLiteral("-  로베닐 지도 데이타를 새롭게 갱신하려면 이 프로그램을 설치하셔야 합니다."),
             360, 1920, body);
    // Three labels build one visual line at top 2280. The dash is at left 360, the address at 720
    // and the rest of the sentence at 3960. Label2_7 continues the sentence below at 720, under
    // the address.
    addLabel(this, "Label2_6", QStringLiteral("- "), 360, 2280, designFont(QStringLiteral("굴림"), 12));
    // Plain text, not a link: clicking it does nothing.
    addLabel(this, "Label2_3", webAddress(), 720, 2280, heading, LightBlue);
    addLabel(this, "Label2_2", QStringLiteral("자료실에서 프로그램과 갱신데이타들 "), 3960, 2280, body);
    addLabel(this, "Label2_7", QStringLiteral("상시 다운로드 받으실 수 있습니다."), 720, 2640, body);
    // The two guide buttons are each 3495 wide, at left 1440 and 5520, which leaves a 585 twip gap
    // between them.
    auto *command1 = addButton(this, "Command1", QStringLiteral("로베닐 H/W 세팅 방법(&H)"), 1440, 3120, 3495,
                               495, buttonFont);
    auto *command2 = addButton(this, "Command2", QStringLiteral("로베닐 S/W 사용방법(&S)"), 5520, 3120, 3495,
                               495, buttonFont);
    addLabel(this, "Label1_0", QStringLiteral("로베닐와 (주)CORVANE"), 360, 3960, heading);
    addLabel(this, "Label2_0",
             QStringLiteral("로베닐 TQM5150는 (주)코르바네에서 개발한 교통안전 시스템입니다."), 600, 4440,
             body);
    addLabel(
        this, "Label2_5",
        QStringLiteral("본 기기는 운전자에게 첨단기술인 위성항법 시스템(GPS)를 도입하여 인공위성에 의한"),
        600, 4800, body);
    addLabel(this, "Label3_0",
             QStringLiteral("차량의 현재 위치를 파악하여 교통사고위험지역을 미리 예측하여 운전자에게 음성과"),
             600, 5160, body);
    addLabel(this, "Label3_1", QStringLiteral("차임등으로 안내하도록 개발된 제품입니다."), 600, 5520, body);
    // Unlike the two guide buttons, the OK button uses the body font.
    auto *command3 = addButton(this, "Command3", QStringLiteral("확 인(&E)"), 5040, 6000, 1095, 495, body);

    // Tab moves from the hardware guide to the software guide and then to OK, and the hardware
    // guide has focus first.
    setTabOrder(command1, command2);
    setTabOrder(command2, command3);
    command1->setFocus();

    connect(command1, &QPushButton::clicked, this, &Form6::Command1_Click);
    connect(command2, &QPushButton::clicked, this, &Form6::Command2_Click);
    connect(command3, &QPushButton::clicked, this, &Form6::Command3_Click);
}

// Each guide button unloads this window before showing its guide, so only one of them is open at a
// time.
void Form6::Command1_Click()
{
    kit::Unload<Form6>();
    kit::Show<Form5>();
}

void Form6::Command2_Click()
{
    kit::Unload<Form6>();
    kit::Show<Form7>();
}

// OK only unloads this window and opens nothing else.
void Form6::Command3_Click()
{
    kit::Unload<Form6>();
}
