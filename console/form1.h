// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "console/upgradestate.h"
#include "desk/loadedmap.h"
#include "history/upgradehistory.h"
#include "kit/forms.h"
#include "kit/opendialog.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class RichLog;
class SerialComm;

// The main window: menus, the message log, the port status row, the upgrade state and the
// serial port. Every handler is connected in wireHandlers() and stays short.
class Form1 : public kit::Form<QMainWindow>
{
  public:
    Form1();
    ~Form1() override;

    // Load and unload steps.
    void Form_Load() override;
    void Form_Unload() override;

    // Timer1 ticks every 10 ms by design; it wakes once for twenty ticks.
    static constexpr int kTimer1TickMs = 10;
    static constexpr int kTimer1TicksPerWake = 20;

    // Console.
    void Comm_Status();
    // One tick of Timer1.
    void Timer1_Timer();
    void Command1_Click();
    void Command2_Click();
    void Setup_Click();
    void setting_Click();
    void a_c_Click();
    void End_Click();
    // A line at the end of the message log: why something failed that a designed box words more
    // briefly (a port that did not open, a line lost during the transfer).
    void logLine(const QString &line);

    // Upgrade.
    void Open_Click();
    void Timer2_Timer();
    void Send_Data();
    void MSComm1_OnComm();
    void Timer3_Timer();

    // Ctrl+C, SIGTERM or a logout: ends what runs at once, without a box, and records the attempt
    // as interrupted. The caller then ends the program.
    void interrupt();

    // The serial port the next main window gets; by default the real one. Tests put in a port
    // that misbehaves in ways a real device rarely does on demand.
    using PortFactory = std::function<std::unique_ptr<SerialComm>()>;
    static void setPortFactory(PortFactory factory);

    UpgradeState &state() { return m_state; }
    SerialComm &MSComm1() { return *m_comm; }

    // Controls, by their design names.
    QMenu *File = nullptr;
    QAction *Open = nullptr;
    QAction *End = nullptr;
    QAction *Setup = nullptr;
    QAction *setting = nullptr;
    QAction *a_c = nullptr;
    RichLog *Rich = nullptr;
    QFrame *Frame1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *Timer2 = nullptr;
    QTimer *Timer3 = nullptr;
    kit::OpenDialog CommonDialog1;

  private:
    void buildWindow();
    void wireHandlers();
    // One log line per kind of problem the map check finds in the loaded file.
    void logMapProblems();
    // The history record of the upgrade whose start byte just went out, and its end.
    void beginAttempt();
    void endAttempt(const QString &outcome);

    UpgradeState m_state;
    tqm::history::Attempt m_attempt;
    qint64 m_framesSent = 0; // whole frames of the attempt that went out
    bool m_interrupted = false;
    tqm::desk::MapPtr m_map; // the map file last read, as its lines were sent and its bytes hashed
    QByteArray m_heard;      // the first characters counted into RxCount, for the record
    std::unique_ptr<SerialComm> m_comm;
};
