// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kit/forms.h"

#include <cstdlib>

namespace kit
{

namespace
{
EndHandler g_endHandler = nullptr;
}

QWidget *ownerWindow(QWidget *widget)
{
    QWidget *window = widget ? widget->window() : nullptr;
    return window && window->isVisible() ? window : nullptr;
}

void setOwner(QWidget &window, QWidget *owner)
{
    QWidget *ownerTop = ownerWindow(owner);
    if (window.parentWidget() != ownerTop)
        window.setParent(ownerTop, window.windowFlags()); // the flags keep it a window of its own
}

void bringToFront(QWidget &window)
{
    window.show();
    window.raise();
    window.activateWindow();
}

void setEndHandler(EndHandler handler)
{
    g_endHandler = handler;
}

void EndProgram()
{
    if (g_endHandler)
        g_endHandler();
    // The operating system releases the windows, the port and the memory.
    std::_Exit(0);
}

} // namespace kit
