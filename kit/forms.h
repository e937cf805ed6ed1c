// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCloseEvent>
#include <QPointer>
#include <QWidget>

// The window model of the program: every window class has exactly one instance, created from its
// design when first shown (its load step runs then), destroyed when unloaded. A window may unload
// itself inside one of its own handlers and the handler still runs to its end, so destruction is
// deferred to the event loop while the instance slot is cleared at once.
namespace kit
{

class FormHooks
{
  public:
    virtual ~FormHooks() = default;
    // Runs once, right after the window is created and before it is first shown.
    virtual void Form_Load() {}
    // Runs when the window unloads (Unload<>, close box, window-system close).
    virtual void Form_Unload() {}
    // A window that must not be closed by the user for a while says so here.
    virtual bool userMayClose() const { return true; }

    bool isUnloaded() const { return m_unloaded; }

  protected:
    friend void markUnloading(FormHooks &);
    bool m_unloaded = false;
    bool m_unloadRequested = false;
};

inline void markUnloading(FormHooks &f)
{
    f.m_unloadRequested = true;
}

template <class Base> class Form : public Base, public FormHooks
{
  public:
    using Base::Base;

  protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (m_unloaded) {
            event->accept();
            return;
        }
        if (!m_unloadRequested && !userMayClose()) {
            event->ignore();
            return;
        }
        m_unloaded = true;
        Form_Unload();
        event->accept();
    }
};

template <class F> QPointer<F> &formSlot()
{
    static QPointer<F> slot;
    return slot;
}

// The open instance, or null.
template <class F> F *Loaded()
{
    F *f = formSlot<F>().data();
    return (f && !f->isUnloaded()) ? f : nullptr;
}

// Creates the window if it is not open; runs its load step then.
template <class F> F *Load()
{
    if (F *f = Loaded<F>())
        return f;
    F *f = new F;
    f->setAttribute(Qt::WA_DeleteOnClose);
    formSlot<F>() = f;
    f->Form_Load();
    // The load step may have unloaded the window again.
    return Loaded<F>();
}

// The window that owns windows opened for `widget`: its top-level window while that is shown; null
// otherwise (a hidden window is on its way out, or not yet on the screen).
QWidget *ownerWindow(QWidget *widget);

// Makes `owner`'s window the owner of the top-level `window`, which stays a window of its own. The
// window system keeps an owned window in front of its owner (on Windows a click on the owner would
// otherwise raise it over a window that blocks it).
void setOwner(QWidget &window, QWidget *owner);

// Shows the window, raises it and makes it the active one.
void bringToFront(QWidget &window);

// Modeless show without an owner: creates the window if needed and brings it to the front.
template <class F> F *Show()
{
    F *f = Load<F>();
    if (f)
        bringToFront(*f);
    return f;
}

// As Show, for a window that blocks the window it belongs to: `owner` owns it.
template <class F> F *ShowOwned(QWidget *owner)
{
    F *f = Load<F>();
    if (!f)
        return nullptr;
    setOwner(*f, owner);
    bringToFront(*f);
    return f;
}

// Destroys the window if it is open; nothing happens otherwise.
template <class F> void Unload()
{
    if (F *f = Loaded<F>()) {
        markUnloading(*f);
        f->close();
    }
}

// Ends the program at once: no unload step runs and no further event is handled.
[[noreturn]] void EndProgram();
// Tests replace the ending; the handler must not return (it ends the process itself).
using EndHandler = void (*)();
void setEndHandler(EndHandler handler);

} // namespace kit
