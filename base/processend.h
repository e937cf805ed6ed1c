// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace base
{

// What main() returns once the program's work is done and its application object is gone. On
// Windows the program ends right here, with standard output and error flushed, without the C
// run-time's exit handlers: with the toolchain's POSIX threads one of them deletes a thread key and
// can wait for good on a lock that a port thread ending at the same moment leaves behind (seen
// under Wine: the upgrade done, its record written, the process never ending). Every file the
// program writes is closed by then. Elsewhere it returns `code` as it is.
int endProcess(int code);

} // namespace base
