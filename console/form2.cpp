// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "console/form2.h"

#include "artwork/artwork.h"
#include "console/form1.h"
#include "kit/geometry.h"
#include "kit/msgbox.h"
#include "kit/picture.h"
#include "kit/pushbutton.h"
#include "serial/serialcomm.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

Form2::Form2()
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("*통신포트설정*"));
    setWindowIcon(kit::artworkIcon(artwork::kIconHammer));
    resize(kit::tw(3645), kit::tw(2955));

    Frame5 = new QGroupBox(QStringLiteral("통신포트"), this);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    Frame5->setGeometry(kit::twRect(360, 120, 1455, 1740));

    m_options = new QButtonGroup(this);
    m_options->setExclusive(true);
    const QFont optionFont = kit::designFont(QStringLiteral("MS Sans Serif"), 9.75);
    for (int i = 0; i < 4; ++i) {
        auto *option = new QRadioButton(QStringLiteral("Com%1").arg(i + 1), Frame5);
        option->setObjectName(QStringLiteral("Option5_%1").arg(i));
        option->setGeometry(kit::twRect(240, 240 + 360 * i, 1005, 285));
        option->setFont(optionFont);
        m_options->addButton(option, i);
        Option5[size_t(i)] = option;
    }

    Label1 = new QLabel(QStringLiteral("컴퓨터의 통신포트를 설정하십시요."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(kit::twRect(360, 2280, 3015, 255));
    QPalette blue = Label1->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    Label1->setPalette(blue);

    Command1 = new kit::PushButton(QStringLiteral("확   인(&E)"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(kit::twRect(2520, 1560, 975, 375));

    setTabOrder(Option5[0], Option5[1]);
    setTabOrder(Option5[1], Option5[2]);
    setTabOrder(Option5[2], Option5[3]);
    setTabOrder(Option5[3], Command1);

    // A button that becomes selected, by the user or by the load step, switches the port.
    connect(m_options, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            Option5_Click(id);
    });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void Form2::Form_Load()
{
    Option5[0]->setChecked(true);
}

void Form2::Option5_Click(int index)
{
    Form1 *main = kit::Loaded<Form1>();
    if (!main)
        return;
    SerialComm &port = main->MSComm1();
    bool ok = true;
    if (port.PortOpen())
        ok = port.setPortOpen(false);
    ok = ok && port.setCommPort(index + 1);
    ok = ok && port.setPortOpen(true);
    if (ok)
        return;
    // Before the window is first shown (its load step) the box belongs to the main window.
    QWidget *owner = isVisible() ? static_cast<QWidget *>(this) : main;
    kit::MsgBox(owner,
                QString::number(port.CommPort()) +
                    QStringLiteral("번 통신포트가 이미 열려있습니다. 다른 포트를 지정하여 사용하십시오"),
                QStringLiteral("Port Open Error!"));
    // The box has one text for every cause; the log says which it was (missing, busy, refused).
    main->logLine(port.errorMessage());
    main->Comm_Status();
}

void Form2::Command1_Click()
{
    kit::Unload<Form2>();
    // This window is gone: the box belongs to the main window.
    kit::MsgBox(kit::Loaded<Form1>(), QStringLiteral("확인을 누르시고 전원을 켜십시요"),
                QStringLiteral("포트설정완료"));
}
