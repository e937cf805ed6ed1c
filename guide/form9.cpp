// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "guide/form9.h"

#include "artwork/artwork.h"

// The file-open picture is built the same way as the port picture, from its own title, sizes,
// screenshot, spoken text and its own unload callback.
Form9::Form9()
    : PictureWindow({QStringLiteral("* 파일 열기 *"), QSize(8190, 6615), artwork::kShotFile,
                     QStringLiteral("파일 열기 화면: 파일 형식 *.map, 지도 파일 하나 선택"),
                     QSize(8055, 5775), QRect(3480, 6120, 1095, 375)},
                    &kit::Unload<Form9>)
{
}
