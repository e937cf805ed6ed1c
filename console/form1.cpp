// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "console/form1.h"

#include "artwork/artwork.h"
#include "console/form2.h"
#include "console/form3.h"
#include "console/richlog.h"
#include "core/mapcheck.h"
#include "core/maplines.h"
#include "core/records.h"
#include "core/verdict.h"
#include "desk/endings.h"
#include "guide/form4.h"
#include "guide/form6.h"
#include "kit/accessible.h"
#include "kit/geometry.h"
#include "kit/msgbox.h"
#include "kit/picture.h"
#include "kit/pushbutton.h"
#include "serial/serialcomm.h"
#include "upgrade/mapcheckreport.h"
#include "upgrade/mapsender.h"
#include "upgrade/receiverprotocol.h"

#include <QAction>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace
{

const QString kNotOpen = QStringLiteral("CommPort Not Open!");

} // namespace

static Form1::PortFactory &portFactory()
{
    static Form1::PortFactory factory;
    return factory;
}

void Form1::setPortFactory(PortFactory factory)
{
    portFactory() = std::move(factory);
}

Form1::Form1() : m_comm(portFactory() ? portFactory()() : makeSerialComm())
{
    buildWindow();
    wireHandlers();
}

Form1::~Form1() = default;

void Form1::buildWindow()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("* 로베닐  TQM5150 *"));
    setWindowIcon(kit::artworkIcon(artwork::kIconCamera));

    File = menuBar()->addMenu(QStringLiteral("파일 열기(&F)"));
    File->setObjectName(QStringLiteral("File"));
    Open = File->addAction(QStringLiteral("열기(&O)"));
    Open->setObjectName(QStringLiteral("Open"));
    End = File->addAction(QStringLiteral("종료(&X)"));
    End->setObjectName(QStringLiteral("End"));
    Setup = menuBar()->addAction(QStringLiteral("통신포트설정(&S)"));
    Setup->setObjectName(QStringLiteral("Setup"));
    setting = menuBar()->addAction(QStringLiteral("설치도우미(&I)"));
    setting->setObjectName(QStringLiteral("setting"));
    a_c = menuBar()->addAction(QStringLiteral("버전(&V)"));
    a_c->setObjectName(QStringLiteral("a_c"));
    menuBar()->setAccessibleName(QStringLiteral("메뉴 모음"));

    // No layout: the controls keep their designed places whatever size the window gets.
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setAutoFillBackground(true);
    QPalette white = client->palette();
    white.setColor(QPalette::Window, Qt::white);
    client->setPalette(white);
    setCentralWidget(client);

    Rich = new RichLog(client);
    Rich->setObjectName(QStringLiteral("Rich"));
    Rich->setGeometry(kit::twRect(0, 0, 7575, 4395));
    Rich->setFont(kit::designFont(QStringLiteral("굴림체"), 11.25, true));
    Rich->setAccessibleName(QStringLiteral("메시지 기록"));
    QPalette richPalette = Rich->palette();
    richPalette.setColor(QPalette::Base, Qt::white);
    Rich->setPalette(richPalette);

    Frame1 = new QFrame(client);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(kit::twRect(0, 4320, 7575, 495));
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setFrameShadow(QFrame::Sunken);
    // Only the window is white; the status row keeps the standard face colour, as do its buttons.
    Frame1->setPalette(QGuiApplication::palette());
    Frame1->setAutoFillBackground(true);
    kit::setAccessibleRole(Frame1, QAccessible::StatusBar);
    Frame1->setAccessibleName(QStringLiteral("상태 표시줄"));

    const QFont labelFont = kit::designFont(QStringLiteral("MS Sans Serif"), 9.75);
    auto makeLabel = [&](const char *name, int left) {
        auto *label = new QLabel(Frame1);
        label->setObjectName(QString::fromLatin1(name));
        label->setGeometry(kit::twRect(left, 120, name[5] == '1' ? 2250 : 1935, 330));
        label->setFrameShape(QFrame::Box);
        label->setFrameShadow(QFrame::Plain);
        label->setLineWidth(1);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setFont(labelFont);
        return label;
    };
    Label1 = makeLabel("Label1", 0);
    Label2 = makeLabel("Label2", 2280);
    // A screen reader reads the labels' text ("COM 1", "19200,n,8,1") and then what it is.
    Label1->setAccessibleDescription(QStringLiteral("통신포트 상태"));
    Label2->setAccessibleDescription(QStringLiteral("통신 설정"));

    Command2 = new kit::PushButton(QStringLiteral("설치 준비(&R)"), Frame1);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(kit::twRect(4200, 120, 1695, 375));
    Command1 = new kit::PushButton(QStringLiteral("종    료(&X)"), Frame1);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(kit::twRect(5880, 120, 1665, 375));
    setTabOrder(Rich, Command1);
    setTabOrder(Command1, Command2);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Its 10 ms ticks are counted twenty at a time: the status row refreshes every 200 ms as
    // designed, without the program waking a hundred times a second to count them (under Wine
    // that cost 15 % of a core while the console waited for the receiver).
    Timer1->setInterval(kTimer1TickMs * kTimer1TicksPerWake);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(tqm::protocol::kStartDelayMs);
    Timer2->setTimerType(Qt::PreciseTimer);
    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(tqm::protocol::kVerdictDelayMs);
    Timer1->start();

    // The client area is the designed size; the menu bar comes on top of it.
    resize(kit::tw(7560), kit::tw(4800) + menuBar()->sizeHint().height());
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(), size());
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

void Form1::wireHandlers()
{
    connect(Timer1, &QTimer::timeout, this, [this] {
        for (int i = 0; i < kTimer1TicksPerWake; ++i)
            Timer1_Timer();
    });
    connect(Timer2, &QTimer::timeout, this, &Form1::Timer2_Timer);
    connect(Timer3, &QTimer::timeout, this, &Form1::Timer3_Timer);
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Open, &QAction::triggered, this, &Form1::Open_Click);
    connect(End, &QAction::triggered, this, &Form1::End_Click);
    connect(Setup, &QAction::triggered, this, &Form1::Setup_Click);
    connect(setting, &QAction::triggered, this, &Form1::setting_Click);
    connect(a_c, &QAction::triggered, this, &Form1::a_c_Click);
    connect(m_comm.get(), &SerialComm::OnComm, this, &Form1::MSComm1_OnComm);
}

void Form1::Form_Load()
{
    m_comm->setSettings(tqm::protocol::lineSettings());
}

void Form1::Form_Unload()
{
    endAttempt(tqm::history::outcome::interrupted);
    m_state.emptyMapLines();
    kit::Unload<Form2>();
    Timer2->stop();
    Timer3->stop();
}

void Form1::Comm_Status()
{
    // The label ends as "not open" or "COM n"; set once, it is repainted only when that changes
    // (twice per refresh, it would be repainted five times a second during a transfer).
    QString port = kNotOpen;
    if (m_comm->PortOpen())
        port = QStringLiteral("COM ") + QString::number(m_comm->CommPort());
    Label1->setText(port);
    Label2->setText(m_comm->Settings());
}

void Form1::Timer1_Timer()
{
    m_state.TickCount = std::int16_t(m_state.TickCount + 1);
    if (m_state.TickCount == 20) {
        m_state.TickCount = 0;
        Comm_Status();
    }
}

void Form1::Command2_Click()
{
    kit::MsgBox(this, QStringLiteral("통신포트 설정 후 전원을 켜시고 파일열기를 하십시요"),
                QStringLiteral("Varnhold"));
    Comm_Status();
}

void Form1::Command1_Click()
{
    if (kit::MsgBox(this, QStringLiteral("프로그램을 종료하시겠습니까?"), QStringLiteral("프로그램 종료"),
                    kit::MsgButtons::YesNo) != kit::MsgResult::Yes)
        return;
    Rich->setText(QString());
    m_state.LineCount = 0;
    Rich->setFocus();
    kit::Unload<Form1>();
}

void Form1::Setup_Click()
{
    // Owned by the main window, which it sets up: its boxes, which block the main window too, then
    // stay in front of it (an unowned port window and its box fell behind the main window after a
    // click on it, leaving the main window blocked by a box out of sight).
    kit::ShowOwned<Form2>(this);
}
void Form1::setting_Click()
{
    kit::Show<Form6>();
}
void Form1::a_c_Click()
{
    kit::Show<Form4>();
}
void Form1::End_Click()
{
    kit::EndProgram();
}

void Form1::Open_Click()
{
    const QString errorTitle = QStringLiteral("오류");
    if (tqm::protocol::receiverReady(m_state.RxCount))
        m_state.DevReady = 1;
    m_state.LineCount = 0;
    if (m_state.DevReady != 1) {
        kit::MsgBox(this, QStringLiteral("전송오류입니다. 포트설정을 하시고 열기하십시요."), errorTitle);
        return;
    }
    CommonDialog1.Filter = QStringLiteral("*.map");
    CommonDialog1.FilterIndex = 1;
    CommonDialog1.ShowOpen(this);
    if (CommonDialog1.FileName.isEmpty())
        return;

    // Read once: the lines sent and the size and hash recorded are of the same bytes.
    tqm::desk::MapPtr map = tqm::desk::LoadedMap::load(CommonDialog1.FileName);
    switch (map->status) {
    case tqm::MapReadStatus::Ok:
        // Into the entries 0..n-1 of the fixed table; the entries after keep what they held.
        std::copy(map->lines.begin(), map->lines.end(), m_state.MapLines.begin());
        m_state.LineCount = map->lineCount;
        m_map = std::move(map);
        break;
    case tqm::MapReadStatus::CannotOpen:
        kit::MsgBox(this, QStringLiteral("파일을 열 수 없습니다."), errorTitle);
        return;
    case tqm::MapReadStatus::TooManyLines:
        kit::MsgBox(this, QStringLiteral("파일이 너무 큽니다. 32767줄까지 전송할 수 있습니다."), errorTitle);
        return;
    }

    Rich->setSelStart(int(Rich->Text().size()));
    Rich->setSelText(QStringLiteral("전송 준비를 하고있습니다....\r\n"));
    logMapProblems();
    if (!m_map->hasFrames()) {
        // The receiver would get the start byte alone and wait in download mode: never sent.
        kit::MsgBox(this, noFramesText(), errorTitle);
        return;
    }
    if (kit::MsgBox(this, QStringLiteral("파일 전송을 하시겠습니까?"), QStringLiteral("파일전송"),
                    kit::MsgButtons::YesNo) != kit::MsgResult::Yes)
        return;
    if (!m_comm->Output(tqm::protocol::startByte())) {
        kit::MsgBox(this, QStringLiteral("전송오류입니다. 포트설정을 하시고 열기하십시요."), errorTitle);
        return;
    }
    // A second confirmed request during the delay starts the delay again, for the file just read;
    // the first attempt ends there, before any frame went.
    endAttempt(tqm::history::outcome::interrupted);
    beginAttempt();
    Timer2->start();
}

void Form1::logLine(const QString &line)
{
    Rich->setSelStart(int(Rich->Text().size()));
    Rich->setSelText(line + QStringLiteral("\r\n"));
}

void Form1::logMapProblems()
{
    // The file is sent as it is whatever is found; the log tells the user before the question,
    // so that No is an informed answer.
    for (const QString &line : mapProblemSummaryLines(m_map->problems)) {
        Rich->setSelStart(int(Rich->Text().size()));
        Rich->setSelText(line + QStringLiteral("\r\n"));
    }
}

void Form1::Timer2_Timer()
{
    Timer2->stop();
    Send_Data();
}

void Form1::Send_Data()
{
    // The status refresh does not tick while the frames go out, as the transmitter never yields to
    // it; its count goes on from where it was afterwards. (The port's waits for the line run the
    // event loop, which would otherwise wake for it 100 times a second.)
    const bool refreshing = Timer1->isActive();
    Timer1->stop();
    Form3 *progress = kit::ShowOwned<Form3>(this);
    progress->Bar1->setMax(float(m_state.LineCount - 1));
    MapSender sender(*m_comm, &m_state.OutByte);
    ProgressBar *bar = progress->Bar1;
    connect(&sender, &MapSender::lineSent, bar, [bar](int lineIndex) { bar->setValue(float(lineIndex)); });
    const bool sent = sender.send(m_state.MapLines, m_state.LineCount, m_state.RecLen);
    m_framesSent = sender.framesSent();
    if (refreshing)
        Timer1->start();
    kit::Unload<Form3>();
    if (!sent && m_interrupted) // recorded by interrupt(); the program ends now
        return;
    if (!sent) {
        // The line failed under the transfer (cable pulled, port gone, or a receiver or adapter
        // that stopped taking data): say so now rather than judge a transfer that never finished,
        // with why in the log.
        if (m_comm->errorKind() == SerialError::Lost || m_comm->errorKind() == SerialError::Stalled)
            logLine(m_comm->errorMessage());
        endAttempt(tqm::history::outcome::lineLost);
        kit::MsgBox(this, QStringLiteral("업그레이드 실패입니다."), QStringLiteral("전송오류"));
        return;
    }
    Timer3->start();
}

void Form1::MSComm1_OnComm()
{
    // A failed read counts like any other; only a run of them ends the drain.
    tqm::protocol::drainInto(*m_comm, m_state.RxCount, &m_heard);
}

void Form1::Timer3_Timer()
{
    Timer3->stop();
    Rich->setSelText(QString());
    endAttempt(tqm::upgradeSucceeded(m_state.RxCount) ? tqm::history::outcome::success
                                                      : tqm::history::outcome::failedVerdict);
    if (tqm::upgradeSucceeded(m_state.RxCount))
        kit::MsgBox(this, QStringLiteral("업그레이드를 성공적으로 완료했습니다."),
                    QStringLiteral("전송완료"));
    else
        kit::MsgBox(this, QStringLiteral("업그레이드 실패입니다."), QStringLiteral("전송오류"));
}

void Form1::interrupt()
{
    m_interrupted = true;
    Timer2->stop();
    Timer3->stop();
    endAttempt(tqm::history::outcome::interrupted);
    // A write waiting for the line returns at once; nothing more goes out.
    m_comm->abort();
}

void Form1::beginAttempt()
{
    const tqm::history::Record start =
        m_map->attemptRecord(QStringLiteral("tqm5150-upgrade"),
                             QStringLiteral("COM%1").arg(m_comm->CommPort()), m_comm->deviceName());
    m_framesSent = 0;
    m_attempt.begin(start);
}

void Form1::endAttempt(const QString &outcome)
{
    if (!m_attempt.active())
        return;
    // The windows show nothing of the history; a record that cannot be written is only a warning.
    const QString error =
        m_attempt.end(outcome, tqm::desk::endingRow(tqm::desk::endingOfOutcome(outcome)).exitCode,
                      m_framesSent, m_state.RxCount, m_heard);
    if (!error.isEmpty())
        qWarning("tqm5150-upgrade: the upgrade history cannot be written: %s", qPrintable(error));
}
