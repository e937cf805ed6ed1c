// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "guide/form4.h"

#include "artwork/artwork.h"
#include "guide/controls.h"
#include "kit/geometry.h"

#include <QPushButton>

using namespace guide;
using kit::designFont;

Form4::Form4()
{
    // A plain widget rather than a QDialog, which would close on Esc. A window of its own with a
    // fixed size and a close box only. Not of the dialog type: on X11 Qt marks a dialog without a
    // parent transient for the program's group leader, and window managers then minimise, stack
    // and close it along with the program's other windows. Kept off the taskbar by the
    // window-manager hint rather than by Qt::Tool: a tool window would not keep the program
    // running once the main window is gone, and some window managers hide tool windows whenever
    // another program is active. The fixed-size hint gives it a dialog frame on Windows, which
    // cannot be resized or maximised (a fixed size alone keeps a sizing frame there).
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    keepOffTaskbar(this);
    setWindowTitle(QStringLiteral("* Varnhold *"));
    setFixedSize(kit::tw(3270), kit::tw(2280));

    const QFont plain = defaultFont();
    addPicture(this, "Image1", artwork::kWordmark, 600, 240, 1905, 345,
               QStringLiteral("제조사 코르바네(CORVANE)의 로고"));
    addLabel(this, "Label1_0", QStringLiteral("정보수신기 TQM5150 "), 600, 840, plain);
    // Fixed text: the program's own version information reads 1.00.
    addLabel(this, "Label1_1", QStringLiteral("업데이트 프로그램 1.2"), 600, 1200, plain);
    auto *command1 = addButton(this, "Command1", QStringLiteral("확  인"), 1920, 1680, 1080, 375,
                               designFont(QStringLiteral("굴림"), 9.75));

    command1->setFocus();
    connect(command1, &QPushButton::clicked, this, &Form4::Command1_Click);
}

void Form4::Command1_Click()
{
    kit::Unload<Form4>();
}
