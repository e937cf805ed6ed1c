// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAccessible>

class QWidget;

namespace kit
{

// Roles that screen readers (AT-SPI on Linux, UI Automation on Windows) get where Qt would call a
// widget an unnamed pane: pictures are images, every plain top-level window is a window, and a
// widget given a role by setAccessibleRole has that one. Call once, after the QApplication is made.
void installAccessibleRoles();

// The role a screen reader announces for `widget`, in place of its class's. Call right after making
// the widget, before anything else about it is announced (the first announcement fixes the role).
void setAccessibleRole(QWidget *widget, QAccessible::Role role);

} // namespace kit
