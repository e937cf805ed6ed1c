// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "artwork/artwork.h"

const char *tqmArtworkVersion()
{
    return "1";
}
