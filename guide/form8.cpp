// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "guide/form8.h"

#include "guide/controls.h"
#include "guide/form7.h"
#include "kit/geometry.h"

#include <QPushButton>

using namespace guide;

Form8::Form8()
{
    setWindowTitle(QStringLiteral("* 통신포트 확인 *"));
    resize(kit::tw(8370), kit::tw(6450));

    addPicture(this, "Image1", QStringLiteral(":/artwork/shot-port.png"), 120, 120, 8175, 5535,
               QStringLiteral("통신포트 설정 화면: 프로그램 창 앞의 통신포트설정 창, Com1 선택"));
    auto *command1 =
        addButton(this, "Command1", QStringLiteral("확  인(&E)"), 3840, 5880, 975, 375, defaultFont());

    command1->setFocus();
    connect(command1, &QPushButton::clicked, this, &Form8::Command1_Click);
}

void Form8::Command1_Click()
{
    kit::Unload<Form8>();
    kit::Show<Form7>();
}
