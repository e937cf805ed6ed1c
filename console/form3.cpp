// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "console/form3.h"

#include "artwork/artwork.h"
#include "kit/geometry.h"
#include "kit/picture.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

// Sets the fixed window size, creates the bar and places the window before the first show. It
// leaves resetting the bar's position to Form_Load.
Form3::Form3()
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("전송 중...."));
    setWindowIcon(kit::artworkIcon(artwork::kIconLink));
    // Fixed single border with a close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Application-wide modality makes the transfer's input lock cover every window, not just the
    // main one.
    setWindowModality(Qt::ApplicationModal);
    // The fixed size, together with the fixed-size hint above, keeps the bar's geometry below
    // inside the window.
    setFixedSize(kit::tw(4080), kit::tw(510));

    Bar1 = new ProgressBar(this);
    Bar1->setObjectName(QStringLiteral("Bar1"));
    Bar1->setAccessibleName(QStringLiteral("전송 진행률"));
    Bar1->setGeometry(kit::twRect(240, 120, 3615, 255));
    // These match the bar's own defaults; each setter reapplies the range at once.
    Bar1->setMin(0);
    Bar1->setMax(100);

    // The window is centred on the primary screen's available area, which excludes its panels.
    // Without a primary screen, placement is left to the window system.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(), size());
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

void Form3::Form_Load()
{
    // Min is reset and the position moved to it, so a window shown again starts empty whatever a
    // previous transfer set.
    Bar1->setMin(0);
    Bar1->setValue(Bar1->Min());
    Bar1->setVisible(true);
}
