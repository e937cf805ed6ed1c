// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "station/porttile.h"

#include "desk/progress.h"
#include "kit/steadyprogressbar.h"

#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace station
{

using tqm::desk::Ending;
using tqm::desk::Stage;

QString stageWords(const tqm::desk::PortStatus &s)
{
    switch (s.stage) {
    case Stage::Opening:
        return QStringLiteral("포트를 여는 중");
    case Stage::Waiting:
        return QStringLiteral("수신기를 기다리는 중");
    case Stage::StartDelay:
        return QStringLiteral("수신기가 응답함: %1초 후 시작").arg(s.countdown);
    case Stage::Sending:
        return QStringLiteral("전송 중");
    case Stage::Verdict:
        return QStringLiteral("수신기의 응답을 기다리는 중");
    case Stage::Quiet:
        return s.lastEnding == Ending::Success ? QStringLiteral("성공: 다음 수신기를 연결하십시오")
                                               : QStringLiteral("실패: 다음 수신기를 연결하십시오");
    case Stage::Talking:
        return QStringLiteral("끝난 수신기의 연결을 끊으십시오");
    case Stage::Done:
        return tqm::desk::endingRow(s.lastEnding).text;
    }
    return {};
}

PortTile::PortTile(const QString &port, const QString &title, QWidget *parent)
    : QFrame(parent), m_port(port), m_name(title.isEmpty() ? port : title)
{
    setFrameShape(QFrame::StyledPanel);
    setObjectName(QStringLiteral("tile"));
    setMinimumWidth(fontMetrics().averageCharWidth() * 34);
    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel(m_name, this);
    QFont bold = m_title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_title->setFont(bold);
    m_stage = new QLabel(QStringLiteral("대기"), this);
    m_stage->setWordWrap(true);
    m_bar = new kit::SteadyProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_unit = new QLabel(this);
    m_tally = new QLabel(this);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    QFont small = m_message->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_message->setFont(small);
    layout->addWidget(m_title);
    layout->addWidget(m_stage);
    layout->addWidget(m_bar);
    layout->addWidget(m_unit);
    layout->addWidget(m_tally);
    layout->addWidget(m_message);
    layout->addStretch();
    setFocusPolicy(Qt::TabFocus); // a screen reader reaches each tile by Tab
    setTone(QStringLiteral("idle"));
    updateTally();
    updateAccessibleName();
}

QString PortTile::stageText() const
{
    return m_stage->text();
}

int PortTile::percent() const
{
    return m_bar->value();
}

void PortTile::setEarlierTally(int succeeded, int failed)
{
    m_earlierSucceeded = succeeded;
    m_earlierFailed = failed;
    updateTally();
}

void PortTile::showStatus(const tqm::desk::PortStatus &s)
{
    m_stage->setText(stageWords(s));
    const bool moving = s.stage == Stage::Sending || s.stage == Stage::Verdict;
    m_bar->setValue(moving ? s.percent : (s.stage == Stage::Quiet || s.stage == Stage::Talking) ? 100 : 0);
    m_bar->setFormat(moving
                         ? QStringLiteral("%p % · 남은 시간 %1").arg(tqm::desk::durationText(s.secondsLeft))
                         : QStringLiteral("%p %"));
    m_unit->setText(QStringLiteral("%1대째 수신기").arg(std::max(1, s.unit)));
    switch (s.stage) {
    case Stage::Quiet:
    case Stage::Talking:
    case Stage::Done:
        setTone(s.lastEnding == Ending::Success ? QStringLiteral("ok") : QStringLiteral("failed"));
        break;
    case Stage::Opening:
    case Stage::Waiting:
        setTone(QStringLiteral("idle"));
        break;
    default:
        setTone(QStringLiteral("busy"));
    }
    updateAccessibleName();
}

void PortTile::showEnded(Ending ending, const QString &why)
{
    m_stage->setText(tqm::desk::endingRow(ending).text);
    m_message->setText(why.isEmpty() ? m_lastSaid : why);
    setTone(ending == Ending::Success ? QStringLiteral("ok") : QStringLiteral("failed"));
    updateAccessibleName();
}

void PortTile::showMessage(const QString &line)
{
    m_lastSaid = line;
    m_message->setText(line);
}

void PortTile::countUnit(const tqm::desk::UnitResult &result)
{
    (result.exitCode == tqm::desk::Success ? m_succeeded : m_failed) += 1;
    updateTally();
}

void PortTile::setTone(const QString &tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    // Colour beside the words, never instead of them; light enough for dark text.
    static const QHash<QString, QString> colours{{QStringLiteral("ok"), QStringLiteral("#c8efc8")},
                                                 {QStringLiteral("failed"), QStringLiteral("#f6c6c2")},
                                                 {QStringLiteral("busy"), QStringLiteral("#d6e6fa")},
                                                 {QStringLiteral("idle"), QString()}};
    const QString colour = colours.value(tone);
    setStyleSheet(colour.isEmpty()
                      ? QString()
                      : QStringLiteral("QFrame#tile { background: %1; color: black; }").arg(colour));
}

void PortTile::updateTally()
{
    m_tally->setText(QStringLiteral("오늘: 성공 %1대 / 실패 %2대")
                         .arg(m_earlierSucceeded + m_succeeded)
                         .arg(m_earlierFailed + m_failed));
}

void PortTile::updateAccessibleName()
{
    QString name = QStringLiteral("%1, %2").arg(m_name, m_stage->text());
    if (m_tone == QLatin1String("busy") && m_bar->value() > 0)
        name += QStringLiteral(" %1 %").arg(m_bar->value());
    setAccessibleName(name);
    m_bar->setAccessibleName(QStringLiteral("%1 진행").arg(m_name));
}

} // namespace station
