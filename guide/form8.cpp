// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "guide/form8.h"

#include "artwork/artwork.h"

// The port picture passes the shared picture window its title, its sizes, its screenshot and its
// screen-reader text, along with this form's own unload function as the callback.
Form8::Form8()
    : PictureWindow({QStringLiteral("* 통신포트 확인 *"), QSize(8370, 6450), artwork::kShotPort,
                     QStringLiteral("통신포트 설정 화면: 프로그램 창 앞의 통신포트설정 창, Com1 선택"),
                     QSize(8175, 5535), QRect(3840, 5880, 975, 375)},
                    &kit::Unload<Form8>)
{
}
