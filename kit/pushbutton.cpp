// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kit/pushbutton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

namespace kit
{

namespace
{

bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// The application's style, except that a button lower than a line of its font (a design made for
// a smaller face than the one standing in, such as the guide's 17-pixel picture buttons) draws
// its caption in a line's height, centred; the style's content margins would cut the line off.
class ButtonStyle : public QProxyStyle
{
  public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        const int line = option->fontMetrics.height();
        if (element != CE_PushButtonLabel || !button || !widget || option->rect.height() >= line) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionButton caption = *button;
        const int height = qMin(line, widget->height());
        caption.rect.setTop((widget->height() - height) / 2);
        caption.rect.setHeight(height);
        QProxyStyle::drawControl(element, &caption, painter, widget);
    }
};

QStyle *buttonStyle()
{
    static QPointer<QStyle> style;
    static QPointer<QStyle> madeFor;
    if (!style || madeFor != QApplication::style()) {
        madeFor = QApplication::style();
        style = new ButtonStyle(madeFor->name());
        style->setParent(qApp);
    }
    return style;
}

} // namespace

PushButton::PushButton(const QString &caption, QWidget *parent) : QPushButton(caption, parent)
{
    setAutoDefault(false);
    setDefault(false);
    setStyle(buttonStyle());
}

// Outside a dialog QPushButton passes Enter on to its window; here it means "press me", and like
// Space it presses when the key comes up, once however long it is held. Acting on the release
// keeps the window (which a press may close) in place until the key is up: otherwise its release
// goes astray, and Qt on Windows takes the next Enter anywhere in the program for a held key.
// For the same reason the auto-repeat mark is not trusted: a press this button has not seen go
// down starts a press.
void PushButton::keyPressEvent(QKeyEvent *event)
{
    if (!isEnter(event)) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!m_enterDown) {
        m_enterDown = true;
        setDown(true);
    }
}

void PushButton::keyReleaseEvent(QKeyEvent *event)
{
    if (!isEnter(event)) {
        QPushButton::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // Qt reports a held key as releases and presses marked auto-repeat; only the real release counts.
    if (event->isAutoRepeat() || !m_enterDown)
        return;
    m_enterDown = false;
    setDown(false);
    click();
}

void PushButton::focusOutEvent(QFocusEvent *event)
{
    // Enter that went down here and comes up elsewhere presses nothing.
    if (m_enterDown) {
        m_enterDown = false;
        setDown(false);
    }
    QPushButton::focusOutEvent(event);
}

} // namespace kit
