// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "appsetup.h"
#include "form1.h"
#include "settingsproblems.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kit::setupApplication(app);
    writePortSettingsProblemsBesideHistory();
    kit::Show<Form1>();
    return app.exec();
}
