// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/portstatus.h"

#include <QDateTime>
#include <QFrame>

class QLabel;
class QProgressBar;
class QPushButton;

namespace station
{

class FitText;

// One port on the desk, to be read from across the room: the headline (a unit's verdict, or what
// the port does) and the receiver's number in letters that grow with the tile, in colour and in
// words; the progress; why a unit failed; what to do next; the day's tally; and the port's own
// start, stop, log, clear and remove. A unit's verdict stays until the port's next receiver
// answers or the operator clears it. Texts never move the tile: every line has its place.
class PortTile : public QFrame
{
    Q_OBJECT
  public:
    // `title`: how the port is named to the desk (its COMn where it has one); `port` by default.
    explicit PortTile(const QString &port, const QString &title = {}, QWidget *parent = nullptr);

    // The port runs (a session on it, or its retry pending) or not; `everStarted`: it ran before.
    void setRunning(bool running);
    void showStatus(const tqm::desk::PortStatus &status);
    // A receiver's unit ended: its verdict stays on the tile.
    void showUnit(const tqm::desk::UnitResult &result);
    // The port itself is in trouble (missing, busy, pulled while waiting): `retrySeconds` later it
    // tries again. Cleared once the port works again.
    void showTrouble(const QString &word, const QString &reason, int retrySeconds);
    void clearVerdict();
    void setTally(int succeeded, int failed, int interrupted);

    QString port() const { return m_port; }
    QString title() const { return m_name; }
    // What the tile shows now, as words: the headline, the number line, the reason, the advice.
    QString headline() const;
    QString unitLine() const;
    QString reason() const;
    QString advice() const;
    QString tally() const;
    bool hasVerdict() const { return m_verdict.unit > 0; }
    int percent() const;
    // "ok", "failed", "stopped" (a unit interrupted), "busy", "trouble" or "idle": what the colour says.
    QString tone() const { return m_tone; }

  signals:
    void startClicked();
    void stopClicked();
    void logClicked();
    void removeClicked();

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    struct Verdict {
        int unit = 0; // 0: none shown
        QString word;
        QString tone;
        QString reason;
        QDateTime ended;
    };
    void render();
    // A short tile (a small screen, large scaling) keeps its letters large: a smaller title, one
    // line of advice, the tally beside the title.
    void setCompact(bool compact);

    const QString m_port;
    const QString m_name; // the title
    QLabel *m_title;
    QLabel *m_when; // when the result shown came
    QLabel *m_tally;
    FitText *m_headline;
    FitText *m_unit;
    QProgressBar *m_bar;
    QLabel *m_reason;
    QLabel *m_advice;
    QPushButton *m_runButton;
    QPushButton *m_logButton;
    QPushButton *m_clearButton;
    QPushButton *m_removeButton;

    tqm::desk::PortStatus m_status;
    bool m_haveStatus = false;
    bool m_running = false;
    bool m_everStarted = false;
    bool m_afterUnit = false; // a receiver was upgraded on this port in this window
    bool m_compact = false;
    double m_titlePoints = 0; // the normal font's size
    QString m_tallyText;
    Verdict m_verdict;
    QString m_troubleWord;
    QString m_troubleReason;
    int m_retrySeconds = 0;
    QString m_tone;
};

} // namespace station
