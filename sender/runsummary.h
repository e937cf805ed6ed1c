#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace sender
{

// What --json prints at the end of a run.
struct RunSummary {
    QString map;
    QString port;
    QString device;
    int lines = 0;
    qint64 frames = 0; // handed to the port (in a dry run: the frames that would be)
    qint64 framesTotal = 0;
    qint64 bytes = 0;
    qint64 bytesTotal = 0;
    double seconds = 0; // the transfer, from the first frame to the last handed to the port
    int charsHeard = 0; // since the port was opened
    int lineErrors = 0; // framing, parity and overrun errors the driver counted
    QJsonArray problems;
    bool forced = false;
    bool dryRun = false;
    QString verdict; // success, failure, unreadable map, map refused, checked, dry run, port not opened,
                     // not ready, line lost, interrupted
    int exitCode = 0;

    QJsonObject toJson() const
    {
        return QJsonObject{
            {QStringLiteral("map"), map},
            {QStringLiteral("port"), port},
            {QStringLiteral("device"), device},
            {QStringLiteral("lines"), lines},
            {QStringLiteral("frames"), frames},
            {QStringLiteral("frames_total"), framesTotal},
            {QStringLiteral("bytes"), bytes},
            {QStringLiteral("bytes_total"), bytesTotal},
            {QStringLiteral("seconds"), qRound(seconds * 1000) / 1000.0},
            {QStringLiteral("chars_heard"), charsHeard},
            {QStringLiteral("line_errors"), lineErrors},
            {QStringLiteral("problems"), problems},
            {QStringLiteral("forced"), forced},
            {QStringLiteral("dry_run"), dryRun},
            {QStringLiteral("verdict"), verdict},
            {QStringLiteral("exit_code"), exitCode},
        };
    }
};

} // namespace sender
