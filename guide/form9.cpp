// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "guide/form9.h"

#include "guide/controls.h"
#include "guide/form7.h"
#include "kit/geometry.h"

#include <QPushButton>

using namespace guide;

Form9::Form9()
{
    setWindowTitle(QStringLiteral("* 파일 열기 *"));
    resize(kit::tw(8190), kit::tw(6615));

    addPicture(this, "Image1", QStringLiteral(":/artwork/shot-file.png"), 120, 120, 8055, 5775,
               QStringLiteral("파일 열기 화면: 파일 형식 *.map, 지도 파일 하나 선택"));
    auto *command1 =
        addButton(this, "Command1", QStringLiteral("확  인(&E)"), 3480, 6120, 1095, 375, defaultFont());

    command1->setFocus();
    connect(command1, &QPushButton::clicked, this, &Form9::Command1_Click);
}

void Form9::Command1_Click()
{
    kit::Unload<Form9>();
    kit::Show<Form7>();
}
