// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/mapcheck.h"
#include "core/maplines.h"
#include "core/records.h"
#include "history/upgradehistory.h"

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tqm::desk
{

// A map file read once: its lines as they are sent, what the send loop will write, the map check's
// findings, and the size and SHA-256 of exactly the bytes that were read. Every program sends from
// this value and records its fingerprint, so the history names the bytes that went out.
struct LoadedMap {
    QString path;         // as given
    QString absolutePath; // for the record
    tqm::MapReadStatus status = tqm::MapReadStatus::CannotOpen;
    std::vector<std::string> lines; // exactly lineCount entries
    std::int16_t lineCount = 0;
    tqm::WireTotals totals;
    std::vector<tqm::MapProblem> problems;
    qint64 size = -1; // of the bytes read
    QString sha256;   // hex, of the bytes read

    // Reads the file (one byte is one character, never decoded), splits it, counts and checks it.
    // A folder, a device, a missing or unreadable file: CannotOpen; more than 32767 lines:
    // TooManyLines. Lines, counts and fingerprint are filled only for Ok.
    static std::shared_ptr<const LoadedMap> load(const QString &path);

    bool ok() const { return status == tqm::MapReadStatus::Ok; }
    // A map sends something only with a data frame; without one no program sends it (not even the
    // start byte), whatever the user allows.
    bool hasFrames() const { return totals.frames > 0; }
    // Why the file could not be read, naming it as given; empty when it was.
    QString failureText() const;
    // The file's name without its folder.
    QString fileName() const;
    // How long the frames take on the line at 19200 baud (10 bits a character), "y" included.
    double lineSeconds() const;
    // The start of an attempt's record with this map: who sends it and where; the rest of the
    // record comes as the attempt goes on.
    tqm::history::Record attemptRecord(const QString &program, const QString &port, const QString &device,
                                       int unit = 0) const;
    // Writes the bytes the send loop sends for this map (no start byte, no pauses) to a file, whole
    // or not at all.
    bool writeWire(const QString &file) const;
};

using MapPtr = std::shared_ptr<const LoadedMap>;

} // namespace tqm::desk
