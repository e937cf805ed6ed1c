#include "pushbutton.h"

#include <QKeyEvent>

namespace kit
{

namespace
{
bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}
} // namespace

PushButton::PushButton(const QString &caption, QWidget *parent) : QPushButton(caption, parent)
{
    setAutoDefault(false);
    setDefault(false);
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
