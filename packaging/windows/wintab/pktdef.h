// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

/* Serves Wine's packet definition (libwine-dev, LGPL); see wintab.h beside it. */
#include "wintab.h"
#include "/usr/include/wine/wine/windows/pktdef.h"
