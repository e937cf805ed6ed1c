// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// main() for tests that drive the program's windows: the application set up as the program sets
// it up (fonts, translations), and kept alive while windows come and go.

#include "kit/appsetup.h"

#include <QApplication>
#include <QTest>

#define TQM_WINDOW_TEST_MAIN(TestClass)                                                                      \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        QApplication app(argc, argv);                                                                        \
        kit::setupApplication(app);                                                                          \
        QApplication::setQuitOnLastWindowClosed(false);                                                      \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
