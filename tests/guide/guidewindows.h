// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "guide/form4.h"
#include "guide/form5.h"
#include "guide/form6.h"
#include "guide/form7.h"
#include "guide/form8.h"
#include "guide/form9.h"
#include "tests/common/testmaps.h"

#include <QApplication>
#include <QStringList>
#include <QWidget>
#include <algorithm>

// Reaches the guidance windows and the version window by class name, so test tables can name them.
namespace guidetest
{

inline const QStringList allWindows{QStringLiteral("Form4"), QStringLiteral("Form5"),
                                    QStringLiteral("Form6"), QStringLiteral("Form7"),
                                    QStringLiteral("Form8"), QStringLiteral("Form9")};

template <class F> QWidget *dispatch(bool show)
{
    return show ? static_cast<QWidget *>(kit::Show<F>()) : static_cast<QWidget *>(kit::Loaded<F>());
}

inline QWidget *showOrFind(const QString &name, bool show)
{
    if (name == QLatin1String("Form4"))
        return dispatch<Form4>(show);
    if (name == QLatin1String("Form5"))
        return dispatch<Form5>(show);
    if (name == QLatin1String("Form6"))
        return dispatch<Form6>(show);
    if (name == QLatin1String("Form7"))
        return dispatch<Form7>(show);
    if (name == QLatin1String("Form8"))
        return dispatch<Form8>(show);
    if (name == QLatin1String("Form9"))
        return dispatch<Form9>(show);
    qFatal("unknown window %s", qPrintable(name));
}

inline QWidget *show(const QString &name)
{
    return showOrFind(name, true);
}
inline QWidget *loaded(const QString &name)
{
    return showOrFind(name, false);
}

// Windows unloaded inside a handler are deleted later; let that happen.
inline void processDeletes()
{
    tqmtest::settle();
}

// Class names of the visible top-level windows, sorted; a second copy of a window shows twice.
inline QStringList openWindows()
{
    processDeletes();
    QStringList names;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            names << QString::fromLatin1(w->metaObject()->className());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline void closeAll()
{
    kit::Unload<Form4>();
    kit::Unload<Form5>();
    kit::Unload<Form6>();
    kit::Unload<Form7>();
    kit::Unload<Form8>();
    kit::Unload<Form9>();
    processDeletes();
}

} // namespace guidetest
