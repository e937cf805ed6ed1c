// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Scripted message boxes and file choices for window tests: every box is recorded, and answered
// from a queue (OK, or Yes when the queue is empty).

#include "kit/msgbox.h"
#include "kit/opendialog.h"

#include <QList>
#include <QString>
#include <functional>

struct ShownBox {
    QString text;
    QString title;
    kit::MsgButtons buttons;
};

class MsgScript
{
  public:
    MsgScript()
    {
        kit::setMsgBoxHandler([this](const QString &text, const QString &title, kit::MsgButtons buttons) {
            boxes.append({text, title, buttons});
            if (onShow)
                onShow(boxes.constLast());
            if (buttons == kit::MsgButtons::Ok)
                return kit::MsgResult::Ok;
            return answers.isEmpty() ? kit::MsgResult::Yes : answers.takeFirst();
        });
        kit::OpenDialog::setHandler([this](const QString &filter) {
            filters.append(filter);
            return files.isEmpty() ? QString() : files.takeFirst();
        });
    }
    ~MsgScript()
    {
        kit::setMsgBoxHandler({});
        kit::OpenDialog::setHandler({});
    }

    QStringList texts() const
    {
        QStringList out;
        for (const ShownBox &b : boxes)
            out << b.text;
        return out;
    }

    QList<ShownBox> boxes;
    QList<kit::MsgResult> answers; // for Yes/No boxes, in order
    QStringList files;             // for the file-open dialog, in order; empty: cancelled
    QStringList filters;
    std::function<void(const ShownBox &)> onShow;
};
