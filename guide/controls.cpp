// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "guide/controls.h"

#include "kit/geometry.h"
#include "kit/picture.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#include <windows.h>
#endif

#ifdef TQM_HAVE_XCB
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace guide
{

QFont defaultFont()
{
    QFont f = QApplication::font();
    f.setPointSizeF(9);
    return f;
}

QLabel *addLabel(QWidget *parent, const char *name, const QString &text, int left, int top, const QFont &font,
                 const QColor &color)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setFont(font);
    if (color.isValid()) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, color);
        label->setPalette(pal);
    }
    label->setText(text);
    label->move(kit::tw(left), kit::tw(top));
    label->adjustSize();
    return label;
}

kit::PushButton *addButton(QWidget *parent, const char *name, const QString &caption, int left, int top,
                           int width, int height, const QFont &font)
{
    auto *button = new kit::PushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setFont(font);
    button->setGeometry(kit::twRect(left, top, width, height));
    return button;
}

kit::Picture *addPicture(QWidget *parent, const char *name, const QString &resource, int left, int top,
                         int width, int height, const QString &shows)
{
    auto *picture = new kit::Picture(resource, parent);
    picture->setObjectName(QLatin1String(name));
    picture->setAccessibleName(shows);
    picture->setGeometry(kit::twRect(left, top, width, height));
    return picture;
}

void setBackground(QWidget *window, const QColor &color)
{
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, color);
    window->setPalette(pal);
    window->setAutoFillBackground(true);
}

#ifdef Q_OS_WIN
namespace
{

// Windows gives a taskbar button to every shown window that has no owner (and is no tool window,
// which would get a smaller title bar). The window gets an owner that is never shown, as
// Windows' own fixed dialogs without a button have: nothing done to the program's other windows
// (minimising, stacking, closing) touches it. Qt sets a window's owner from its transient parent
// (none) each time it shows the window, so the owner is set again as the system shows it.
class HiddenOwner : public QObject, public QAbstractNativeEventFilter
{
  public:
    explicit HiddenOwner(QWidget *window) : QObject(window), m_window(window)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const auto *msg = static_cast<const MSG *>(message);
        if (msg->message == WM_SHOWWINDOW && msg->wParam && msg->hwnd == HWND(m_window->internalWinId()))
            SetWindowLongPtrW(msg->hwnd, GWLP_HWNDPARENT, LONG_PTR(owner()));
        return false; // Qt goes on with the message
    }

  private:
    static HWND owner()
    {
        static const HWND hwnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                                 GetModuleHandleW(nullptr), nullptr);
        return hwnd;
    }

    QWidget *m_window;
};

} // namespace
#endif

void keepOffTaskbar(QWidget *window)
{
#ifdef Q_OS_WIN
    new HiddenOwner(window);
#elif defined(TQM_HAVE_XCB)
    // The offscreen platform answers as an X11 application too, without a connection.
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11 || !x11->connection())
        return;
    xcb_connection_t *c = x11->connection();
    const auto intern = [c](const char *name) {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return atom;
    };
    const xcb_atom_t state = intern("_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = intern("_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;
    // On a window not yet mapped the window manager reads the state when it maps it; Qt keeps
    // states it did not set itself.
    const auto id = xcb_window_t(window->winId());
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &skipTaskbar);
    xcb_flush(c);
#else
    Q_UNUSED(window);
#endif
}

} // namespace guide
