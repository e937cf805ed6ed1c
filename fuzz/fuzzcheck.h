// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the fuzz targets share: a property check that aborts, so that libFuzzer keeps the input
// that broke it as a crash artifact.

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void fuzzViolated(const char *file, int line, const char *what)
{
    std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, what);
    std::abort();
}

#define REQUIRE(cond)                                                                                        \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            fuzzViolated(__FILE__, __LINE__, #cond);                                                         \
    } while (0)
