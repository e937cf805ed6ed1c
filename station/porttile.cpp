// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "station/porttile.h"

#include "desk/progress.h"
#include "desk/unitwords.h"
#include "kit/steadyprogressbar.h"
#include "station/fittext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace station
{

using tqm::desk::Ending;
using tqm::desk::Stage;

namespace
{
// A tile's background and the colour of the letters drawn on it.
struct Colours {
    QColor back;
    QColor text;
};

// Strong colours for a result, pale ones for work in progress; dark or white letters as each needs
// to read at a distance (contrast 5:1 or more). Colour comes beside the words, never instead.
Colours colours(const QString &tone, const QPalette &palette)
{
    // Any tone not matched below, "idle" and an empty tone among them, takes the palette's base
    // and text colours, so an idle tile looks like the window around it.
    if (tone == QLatin1String("ok"))
        return {QColor(0x1e, 0x7b, 0x34), Qt::white};
    if (tone == QLatin1String("failed"))
        return {QColor(0xc6, 0x28, 0x28), Qt::white};
    if (tone == QLatin1String("stopped"))
        return {QColor(0xf2, 0xb0, 0x1e), Qt::black};
    if (tone == QLatin1String("busy"))
        return {QColor(0xd6, 0xe6, 0xfa), QColor(0x0b, 0x2a, 0x4a)};
    if (tone == QLatin1String("trouble"))
        return {QColor(0xfd, 0xe2, 0xc4), QColor(0x5a, 0x2d, 0x00)};
    return {palette.color(QPalette::Base), palette.color(QPalette::Text)};
}

// The stages in which the port is busy with a unit. Only these give the busy tone, and with it the
// stage's advice as it reads before any unit.
bool busyStage(Stage s)
{
    return s == Stage::StartDelay || s == Stage::Sending || s == Stage::Verdict;
}

// Every ending other than Success and Interrupted reads as "failed".
QString toneOf(const tqm::desk::UnitResult &r)
{
    if (r.ending == Ending::Success)
        return QStringLiteral("ok");
    if (r.ending == Ending::Interrupted)
        return QStringLiteral("stopped");
    return QStringLiteral("failed");
}
} // namespace

// The name falls back to the port itself when no title is given. The render() at the end makes a
// new tile show "시작 전" from the start.
PortTile::PortTile(const QString &port, const QString &title, QWidget *parent)
    : QFrame(parent), m_port(port), m_name(title.isEmpty() ? port : title)
{
    setObjectName(QStringLiteral("tile"));
    // Its place is the grid's: no text ever makes it grow or shrink.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setFocusPolicy(Qt::TabFocus); // a screen reader reaches each tile by Tab; the frame shows it
    setAutoFillBackground(false);

    m_title = new QLabel(this);
    // The normal size is kept before the title is enlarged, so setCompact scales from it and never
    // compounds. At 10 points, for example, the title is 18 in normal mode and 13 in compact mode.
    m_titlePoints = m_title->font().pointSizeF();
    QFont bold = m_title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.8); // which port it is, read from across the room too
    m_title->setFont(bold);
    m_title->setToolTip(m_name);
    m_when = new QLabel(this);
    m_when->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_headline = new FitText(this);
    m_headline->setMaxShare(0.75);
    m_unit = new FitText(this);
    m_unit->setMaxShare(0.8);
    m_bar = new kit::SteadyProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(true);
    // An empty format hides the bar's text until render() sets one while frames are moving.
    m_bar->setFormat(QString());
    // Shown only while frames go; its place kept, so nothing moves when it comes and goes.
    QSizePolicy barPolicy = m_bar->sizePolicy();
    barPolicy.setRetainSizeWhenHidden(true);
    m_bar->setSizePolicy(barPolicy);
    m_reason = new QLabel(this);
    m_reason->setWordWrap(true);
    m_reason->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_advice = new QLabel(this);
    m_advice->setWordWrap(true);
    m_advice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont adviceFont = m_advice->font();
    adviceFont.setBold(true);
    adviceFont.setPointSizeF(adviceFont.pointSizeF() * 1.1);
    m_advice->setFont(adviceFont);
    m_tally = new QLabel(this);
    // Two lines each, whatever they hold: the tile's parts never move.
    m_reason->setFixedHeight(m_reason->fontMetrics().lineSpacing() * 2 + 2);
    m_advice->setFixedHeight(m_advice->fontMetrics().lineSpacing() * 2 + 2);
    m_title->setFixedHeight(m_title->fontMetrics().lineSpacing() + 2);
    m_when->setFixedHeight(m_title->fontMetrics().lineSpacing() + 2);
    m_tally->setFixedHeight(m_tally->fontMetrics().lineSpacing() + 2);
    for (QLabel *l : {m_title, m_when, m_reason, m_advice, m_tally})
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    m_runButton = new QPushButton(QStringLiteral("시작"), this);
    m_logButton = new QPushButton(QStringLiteral("로그"), this);
    m_clearButton = new QPushButton(QStringLiteral("지우기"), this);
    m_removeButton = new QPushButton(QStringLiteral("제거"), this);
    m_runButton->setToolTip(QStringLiteral("이 포트만 시작하거나 중지합니다"));
    m_logButton->setToolTip(QStringLiteral("이 포트에서 일어난 일을 시각과 함께 봅니다"));
    m_clearButton->setToolTip(QStringLiteral("결과 표시를 지웁니다 (기록은 남습니다)"));
    m_removeButton->setToolTip(QStringLiteral("이 포트를 목록에서 빼고 타일을 닫습니다"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_runButton);
    buttons->addWidget(m_logButton);
    buttons->addWidget(m_clearButton);
    buttons->addStretch();
    buttons->addWidget(m_removeButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->addWidget(m_title, 3);
    top->addWidget(m_when, 2);
    layout->addLayout(top);
    layout->addWidget(m_headline, 5);
    layout->addWidget(m_unit, 3);
    layout->addWidget(m_bar);
    layout->addWidget(m_reason);
    layout->addWidget(m_advice);
    layout->addWidget(m_tally);
    layout->addLayout(buttons);

    // One button serves both actions. Which signal it sends depends on m_running when it is
    // clicked, and render() keeps its label in step.
    connect(m_runButton, &QPushButton::clicked, this, [this] {
        if (m_running)
            emit stopClicked();
        else
            emit startClicked();
    });
    connect(m_logButton, &QPushButton::clicked, this, &PortTile::logClicked);
    connect(m_clearButton, &QPushButton::clicked, this, &PortTile::clearVerdict);
    connect(m_removeButton, &QPushButton::clicked, this, &PortTile::removeClicked);
    m_bar->setAccessibleName(QStringLiteral("%1 진행").arg(m_name));
    // The tally text must exist before the first render(), because compact mode shows it in place
    // of the time.
    setTally(0, 0, 0);
    render();
}

// Stopping drops the trouble and the last status, so render() falls back to the verdict or to
// "중지됨". m_everStarted never goes back to false.
void PortTile::setRunning(bool running)
{
    m_running = running;
    if (running) {
        m_everStarted = true;
    } else {
        m_troubleWord.clear();
        m_troubleReason.clear();
        m_haveStatus = false;
    }
    render();
}

void PortTile::showStatus(const tqm::desk::PortStatus &s)
{
    // A unit's end comes as its verdict (showUnit), right after; the session's end as setRunning.
    if (s.stage == Stage::Done)
        return;
    m_status = s;
    m_haveStatus = true;
    // The next receiver has answered: the last one's verdict has been read by now.
    if (s.stage == Stage::StartDelay && m_verdict.unit > 0 && m_verdict.unit != s.unit)
        m_verdict = {};
    // The port works again.
    if (s.stage != Stage::Opening && s.stage != Stage::Done) {
        m_troubleWord.clear();
        m_troubleReason.clear();
    }
    render();
}

void PortTile::showUnit(const tqm::desk::UnitResult &r)
{
    // The verdict's word, tone and reason are fixed now, together with the end time that render()
    // shows as "HH:mm 끝". m_afterUnit stays true from here on and changes which advice an idle
    // running port gets.
    m_verdict = {r.unit, tqm::desk::verdictWord(r), toneOf(r), tqm::desk::verdictReason(r),
                 QDateTime::currentDateTime()};
    m_afterUnit = true;
    m_haveStatus = false; // the unit's stage is over; the port's next one follows
    render();
}

void PortTile::showTrouble(const QString &word, const QString &reason, int retrySeconds)
{
    // Stored whatever the state, but render() shows trouble only while the port is running.
    m_troubleWord = word;
    m_troubleReason = reason;
    m_retrySeconds = retrySeconds;
    render();
}

void PortTile::clearVerdict()
{
    m_verdict = {};
    render();
}

// In compact mode the tally is shown in the time label through render(). Otherwise its own label
// holds it.
void PortTile::setTally(int succeeded, int failed, int interrupted)
{
    m_tallyText =
        QStringLiteral("오늘: 성공 %1 · 실패 %2 · 중단 %3").arg(succeeded).arg(failed).arg(interrupted);
    m_tally->setText(m_tallyText);
    if (m_compact)
        render();
}

// Returning early on no change keeps resizeEvent, which calls this on every resize, from resetting
// fonts and heights each time.
void PortTile::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    QFont f = m_title->font();
    // 1.3 or 1.8 times the normal size. 1.8 matches the factor the constructor used.
    f.setPointSizeF(m_titlePoints * (compact ? 1.3 : 1.8));
    m_title->setFont(f);
    const int titleHeight = m_title->fontMetrics().lineSpacing() + 2;
    m_title->setFixedHeight(titleHeight);
    m_when->setFixedHeight(titleHeight);
    m_advice->setFixedHeight(m_advice->fontMetrics().lineSpacing() * (compact ? 1 : 2) + 2);
    // The hidden tally still shows: render() puts its text in the time label.
    m_tally->setVisible(!compact);
    render();
}

QString PortTile::headline() const
{
    return m_headline->text();
}

QString PortTile::unitLine() const
{
    return m_unit->text();
}

QString PortTile::reason() const
{
    return m_reason->text();
}

QString PortTile::advice() const
{
    return m_advice->text();
}

QString PortTile::tally() const
{
    return m_tallyText;
}

int PortTile::percent() const
{
    return m_bar->value();
}

// One state is chosen, in this order: busy with a unit, a verdict, trouble, running and waiting,
// then stopped or not yet started.
void PortTile::render()
{
    const bool busy = m_running && m_haveStatus && busyStage(m_status.stage);
    const bool trouble = m_running && !m_troubleWord.isEmpty();
    QString headline, sizing, unit, reason, advice, tone;
    if (busy) {
        // The sizing text uses a countdown of 88 and " 100%". It stays the same while the live
        // countdown and percent change, and it goes to the headline with the real text.
        tqm::desk::PortStatus widest = m_status;
        widest.countdown = 88;
        headline = tqm::desk::stageWords(m_status);
        sizing = tqm::desk::stageWords(widest);
        if (m_status.stage == Stage::Sending) {
            headline += QStringLiteral(" %1%").arg(m_status.percent);
            sizing += QStringLiteral(" 100%");
        }
        // Unit 0 means no receiver number yet, so the number line stays empty.
        unit = m_status.unit > 0 ? QStringLiteral("%1대째").arg(m_status.unit) : QString();
        advice = tqm::desk::stageAdvice(m_status.stage, false);
        tone = QStringLiteral("busy");
    } else if (m_verdict.unit > 0) {
        headline = m_verdict.word;
        unit = QStringLiteral("%1대째").arg(m_verdict.unit);
        reason = m_verdict.reason;
        tone = m_verdict.tone;
        // Under a verdict, the advice says what the port does now. Trouble is checked first, then
        // a stopped port, then the current stage's advice as it reads after a unit.
        if (trouble)
            advice = QStringLiteral("%1: %2초 후 다시 시도합니다").arg(m_troubleWord).arg(m_retrySeconds);
        else if (!m_running)
            advice = QStringLiteral("중지됨: 이 포트는 수신기를 기다리지 않습니다");
        else if (m_haveStatus)
            advice = tqm::desk::stageAdvice(m_status.stage, true);
    } else if (trouble) {
        headline = m_troubleWord;
        reason = m_troubleReason;
        advice = QStringLiteral("%1초 후 다시 시도합니다").arg(m_retrySeconds);
        tone = QStringLiteral("trouble");
    } else if (m_running) {
        // Before the first status arrives, the default status gives the words for the first stage.
        headline = m_haveStatus ? tqm::desk::stageWords(m_status) : tqm::desk::stageWords({});
        if (m_haveStatus && m_status.unit > 0 &&
            (m_status.stage == Stage::Waiting || m_status.stage == Stage::Quiet))
            reason = QStringLiteral("다음은 %1대째 수신기입니다").arg(m_status.unit);
        advice = m_haveStatus ? tqm::desk::stageAdvice(m_status.stage, m_afterUnit) : QString();
        tone = QStringLiteral("idle");
    } else {
        // "시작 전" only until the port has run once. After that, "중지됨".
        headline = m_everStarted ? QStringLiteral("중지됨") : QStringLiteral("시작 전");
        advice = m_everStarted ? QStringLiteral("중지됨: 이 포트는 수신기를 기다리지 않습니다")
                               : QStringLiteral("시작을 누르면 이 포트가 수신기를 기다립니다");
        tone = QStringLiteral("idle");
    }
    // A port that only waits speaks quietly; a result and a transfer loudly.
    m_headline->setMaxShare(tone == QLatin1String("idle") ? 0.4 : 0.75);
    m_headline->setMaxPixels(tone == QLatin1String("idle") ? fontMetrics().height() * 3 : 0);
    m_headline->setText(headline, sizing);
    // Compact: the tally. Otherwise: the verdict's end time, unless a unit is busy. Otherwise:
    // nothing.
    const QString when = m_compact ? m_tallyText
                         : m_verdict.unit > 0 && !busy
                             ? QStringLiteral("%1 끝").arg(m_verdict.ended.toString(QStringLiteral("HH:mm")))
                             : QString();
    // Elided to the label's width, but never to less than 40 pixels, because the width may still
    // be small before the first layout. The tooltip keeps the whole text.
    const QString whenShown =
        m_when->fontMetrics().elidedText(when, Qt::ElideRight, std::max(40, m_when->width()));
    // Set only on a change, so repeated renders with the same text leave the label and its tooltip
    // alone.
    if (m_when->text() != whenShown) {
        m_when->setText(whenShown);
        m_when->setToolTip(when);
    }
    m_unit->setText(unit);
    if (m_reason->text() != reason) {
        m_reason->setText(reason);
        m_reason->setToolTip(reason);
    }
    if (m_advice->text() != advice)
        m_advice->setText(advice);

    // The bar shows only while Sending or Verdict. StartDelay is busy, but it has no bar.
    const bool moving = busy && (m_status.stage == Stage::Sending || m_status.stage == Stage::Verdict);
    m_bar->setValue(moving ? m_status.percent : 0);
    m_bar->setVisible(moving);
    m_bar->setFormat(
        moving ? QStringLiteral("%p % · 남은 시간 %1").arg(tqm::desk::durationText(m_status.secondsLeft))
               : QString());
    m_runButton->setText(m_running ? QStringLiteral("중지") : QStringLiteral("시작"));
    // Clearing makes sense only while a verdict is showing.
    m_clearButton->setEnabled(m_verdict.unit > 0);
    const QString title =
        m_title->fontMetrics().elidedText(m_name, Qt::ElideMiddle, std::max(40, m_title->width()));
    if (m_title->text() != title)
        m_title->setText(title);

    // The label palettes are rewritten only when the tone changes. paintEvent reads m_tone for the
    // background, hence the update().
    if (tone != m_tone) {
        m_tone = tone;
        const Colours c = colours(tone, palette());
        for (QLabel *l : {m_title, m_when, m_reason, m_advice, m_tally}) {
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, c.text);
            l->setPalette(p);
        }
        // Waiting in grey: the eye goes to the results.
        m_headline->setColor(tone == QLatin1String("idle") ? palette().color(QPalette::PlaceholderText)
                                                           : c.text);
        m_unit->setColor(c.text);
        update();
    }

    // What a screen reader says of the tile: the port, the headline, the number and why; under a
    // result, what the port does now ("수신기를 기다리는 중").
    QString name = QStringLiteral("%1, %2").arg(m_name, moving ? tqm::desk::stageWords(m_status) : headline);
    if (moving)
        name += QStringLiteral(" %1 %").arg(m_bar->value());
    if (!unit.isEmpty())
        name += QStringLiteral(", ") + unit;
    if (!reason.isEmpty())
        name += QStringLiteral(", ") + QString(reason).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Under a verdict, the name also carries the retry advice when in trouble, or else what the
    // running port does now.
    if (m_verdict.unit > 0 && !busy) {
        if (trouble)
            name += QStringLiteral(", ") + advice;
        else if (m_running && m_haveStatus)
            name += QStringLiteral(", ") + tqm::desk::stageWords(m_status);
    }
    if (accessibleName() != name)
        setAccessibleName(name);
}

void PortTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Colours c = colours(m_tone, palette());
    // Inset by 1.5 pixels so the 1-pixel border and the focus rings stay inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(c.back);
    p.drawRoundedRect(box, 6, 6);
    if (hasFocus()) {
        // The keyboard's place, on any colour: a dark ring inside a light one.
        p.setBrush(Qt::NoBrush);
        // The wide white pen is drawn first and the narrower dark pen over it, so a white edge
        // shows on both sides of the dark ring.
        p.setPen(QPen(Qt::white, 5));
        p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 5, 5);
        p.setPen(QPen(palette().color(QPalette::Highlight).darker(150), 3));
        p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 5, 5);
    }
}

void PortTile::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Compact below 21 lines of the tile's font. With a line spacing of 17, any tile under 357
    // pixels tall is compact.
    setCompact(height() < fontMetrics().lineSpacing() * 21);
    render(); // the title elided to its new width
}

void PortTile::focusInEvent(QFocusEvent *event)
{
    QFrame::focusInEvent(event);
    // Repaints so paintEvent adds or removes the focus ring, which depends on hasFocus().
    update();
}

void PortTile::focusOutEvent(QFocusEvent *event)
{
    QFrame::focusOutEvent(event);
    update();
}

} // namespace station
