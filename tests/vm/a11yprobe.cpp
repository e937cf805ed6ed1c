// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Loaded with LD_PRELOAD into an unchanged Qt Widgets program (the station in the test machine):
// writes what a screen reader would read of its visible windows to the file or device named by
// TQM_PROBE_OUT whenever that changes, and acts as the user on the lines appended to the file named
// by TQM_PROBE_IN. It reads only accessible names, roles and states and the widgets' own texts, so
// the window it watches can change its layout without this changing.
//
// Output, one block per change, every line starting "probe: " (the file may be shared):
//   probe: @@snap <milliseconds since the program started>
//   probe: <role>\t<name>[\t<value>][\t(checked|unchecked)]
//   probe: @@end
// written in pieces of whole lines of at most 4096 bytes, which a FIFO keeps whole among other
// writers' lines.
// Commands, one a line:
//   tick <text>     ticks the first list item whose text contains <text> (as a click on its box)
//   untick <text>   the same, unticked
//   click <text>    clicks the first enabled button whose text, ampersands left out, starts with <text>
//   quit            closes every window, as the window's close box does

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace
{

constexpr int kIntervalMs = 200;

QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

void describe(QAccessibleInterface *iface, QStringList &lines, int depth)
{
    if (!iface || !iface->isValid() || depth > 40)
        return;
    const QAccessible::State state = iface->state();
    if (state.invisible)
        return;
    const QString name = oneLine(iface->text(QAccessible::Name));
    const QString value = oneLine(iface->text(QAccessible::Value));
    if (!name.isEmpty() || !value.isEmpty()) {
        QString line = QString::number(int(iface->role()), 16) + QLatin1Char('\t') + name;
        if (!value.isEmpty())
            line += QLatin1Char('\t') + value;
        if (state.checkable)
            line += state.checked ? QStringLiteral("\t(checked)") : QStringLiteral("\t(unchecked)");
        lines.append(line);
    }
    // A view tells its accessible table of changed rows only while a screen reader is active, which
    // the offscreen platform never is: its cached items would go stale. A reset, as a reader's events
    // would keep it.
    if (QAccessibleTableInterface *table = iface->tableInterface()) {
        QAccessibleTableModelChangeEvent reset(iface, QAccessibleTableModelChangeEvent::ModelReset);
        table->modelChange(&reset);
    }
    const int count = iface->childCount();
    for (int i = 0; i < count; ++i)
        describe(iface->child(i), lines, depth + 1);
}

QString stripAmpersands(QString text)
{
    return text.remove(QLatin1Char('&'));
}

void act(const QString &command)
{
    const QString verb = command.section(QLatin1Char(' '), 0, 0);
    const QString what = command.section(QLatin1Char(' '), 1);
    if (verb == QLatin1String("quit")) {
        QApplication::closeAllWindows();
        return;
    }
    for (QWidget *w : QApplication::allWidgets()) {
        if (verb == QLatin1String("click")) {
            auto *button = qobject_cast<QAbstractButton *>(w);
            if (button && button->isVisible() && button->isEnabled() &&
                stripAmpersands(button->text()).startsWith(what)) {
                button->click();
                return;
            }
        } else if (auto *list = qobject_cast<QListWidget *>(w)) {
            for (int i = 0; i < list->count(); ++i) {
                QListWidgetItem *item = list->item(i);
                if (item->text().contains(what)) {
                    item->setCheckState(verb == QLatin1String("tick") ? Qt::Checked : Qt::Unchecked);
                    return;
                }
            }
        }
    }
    std::fprintf(stderr, "a11yprobe: nothing to %s\n", qPrintable(command));
}

class Probe
{
  public:
    Probe() : m_out(qEnvironmentVariable("TQM_PROBE_OUT")), m_in(qEnvironmentVariable("TQM_PROBE_IN"))
    {
        m_clock.start();
    }

    void tick()
    {
        readCommands();
        QStringList lines;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible())
                describe(QAccessible::queryAccessibleInterface(w), lines, 0);
        }
        if (lines == m_last)
            return;
        m_last = lines;
        QFile out(m_out);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return;
        lines.prepend(QStringLiteral("@@snap %1").arg(m_clock.elapsed()));
        lines.append(QStringLiteral("@@end"));
        QByteArray piece;
        for (const QString &line : std::as_const(lines)) {
            const QByteArray bytes = "probe: " + line.toUtf8() + '\n';
            if (piece.size() + bytes.size() > 4096) {
                out.write(piece);
                piece.clear();
            }
            piece += bytes;
        }
        out.write(piece);
    }

  private:
    void readCommands()
    {
        if (m_in.isEmpty())
            return;
        QFile in(m_in);
        if (!in.open(QIODevice::ReadOnly) || !in.seek(m_inRead))
            return;
        const QByteArray fresh = in.readAll();
        const int end = fresh.lastIndexOf('\n') + 1; // whole lines only
        m_inRead += end;
        for (const QByteArray &line : fresh.left(end).split('\n')) {
            if (!line.trimmed().isEmpty())
                act(QString::fromUtf8(line.trimmed()));
        }
    }

    QString m_out;
    QString m_in;
    qint64 m_inRead = 0;
    QElapsedTimer m_clock;
    QStringList m_last;
};

void startProbe()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) ||
        qEnvironmentVariableIsEmpty("TQM_PROBE_OUT"))
        return;
    auto *timer = new QTimer(QCoreApplication::instance());
    auto *probe = new Probe;
    QObject::connect(timer, &QTimer::timeout, [probe] { probe->tick(); });
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [probe] { delete probe; });
    timer->start(kIntervalMs);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
