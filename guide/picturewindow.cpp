// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "guide/picturewindow.h"

#include "guide/controls.h"
#include "guide/form7.h"
#include "kit/geometry.h"

#include <QPushButton>

namespace guide
{

// The unload function is kept rather than one fixed class unloaded here, so each subclass closes
// itself by its own class; the design supplies everything else.
PictureWindow::PictureWindow(const PictureWindowDesign &d, void (*unload)()) : m_unload(unload)
{
    setWindowTitle(d.title);
    resize(kit::tw(d.size.width()), kit::tw(d.size.height()));

    addPicture(this, "Image1", d.picture, 120, 120, d.pictureSize.width(), d.pictureSize.height(), d.shows);
    auto *command1 = addButton(this, "Command1", QStringLiteral("확  인(&E)"), d.button.x(), d.button.y(),
                               d.button.width(), d.button.height(), defaultFont());

    // Focus starts on the OK button, so keys pressed in the window reach it first.
    command1->setFocus();
    connect(command1, &QPushButton::clicked, this, &PictureWindow::Command1_Click);
}

void PictureWindow::Command1_Click()
{
    // The window model defers destruction to the event loop, so after unloading itself this
    // handler still runs on to show Form7.
    m_unload();
    kit::Show<Form7>();
}

} // namespace guide
