// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/portstatus.h"

#include <QFrame>

class QLabel;
class QProgressBar;

namespace station
{

// One port on the desk: its stage in words, the transfer's progress with percent and time left,
// the receiver's number and the day's tally. Success and failure show by colour and by words.
class PortTile : public QFrame
{
    Q_OBJECT
  public:
    // `title`: how the port is named to the desk (its COMn where it has one); `port` by default.
    explicit PortTile(const QString &port, const QString &title = {}, QWidget *parent = nullptr);

    // The day's units before this run (from the history), counted into the tally.
    void setEarlierTally(int succeeded, int failed);
    void showStatus(const tqm::desk::PortStatus &status);
    // The port ended (stopped, or its trouble): how, in words; `why` in a sentence or two (else the
    // session's last message stays).
    void showEnded(tqm::desk::Ending ending, const QString &why);
    // A message of the port's session, shown small under the stage.
    void showMessage(const QString &line);
    // Counts a unit that ended into the tally (sessions restarted after a port's trouble continue it).
    void countUnit(const tqm::desk::UnitResult &result);

    QString port() const { return m_port; }
    QString stageText() const;
    int succeeded() const { return m_earlierSucceeded + m_succeeded; } // the day's
    int failed() const { return m_earlierFailed + m_failed; }
    int percent() const;
    // "ok", "failed", "busy" or "idle": what the colour says.
    QString tone() const { return m_tone; }

  private:
    void setTone(const QString &tone);
    void updateTally();
    void updateAccessibleName();

    const QString m_port;
    const QString m_name; // the title
    QLabel *m_title;
    QLabel *m_stage;
    QProgressBar *m_bar;
    QLabel *m_unit;
    QLabel *m_tally;
    QLabel *m_message;
    QString m_tone;
    QString m_lastSaid; // the session's last message, kept under an ending's note
    int m_earlierSucceeded = 0;
    int m_earlierFailed = 0;
    int m_succeeded = 0;
    int m_failed = 0;
};

// A stage in a desk's words ("수신기를 기다리는 중", "12초 후 시작", "전송 중"...).
QString stageWords(const tqm::desk::PortStatus &status);

} // namespace station
