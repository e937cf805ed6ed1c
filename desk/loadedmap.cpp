// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desk/loadedmap.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tqm::desk
{

namespace
{
constexpr double kLineBytesPerSecond = 1920; // 19200 baud, 10 bits a character
}

std::shared_ptr<const LoadedMap> LoadedMap::load(const QString &path)
{
    // The map is returned even when reading fails, so callers check ok(); until status is assigned
    // it stays CannotOpen.
    auto map = std::make_shared<LoadedMap>();
    map->path = path;
    const QFileInfo info(path);
    // The record names the file as the system does (backslashes on Windows).
    map->absolutePath = QDir::toNativeSeparators(info.absoluteFilePath());
    QFile file(path);
    // Only a regular file: a folder or a device is no map.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return map;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<std::string> lines;
    tqm::MapLineSplitter splitter(lines);
    tqm::MapReadStatus status = tqm::MapReadStatus::Ok;
    qint64 size = 0;
    QByteArray chunk;
    for (;;) {
        // Every chunk is hashed and counted, but the splitter is fed only while it still reports
        // Ok; the rest of the file is still read to its end.
        chunk = file.read(qint64(tqm::kMapReadChunkBytes));
        // An empty chunk ends the loop both at the end of the file and on a read error; the two
        // are told apart by the error check below.
        if (chunk.isEmpty())
            break;
        hash.addData(chunk);
        size += chunk.size();
        if (status == tqm::MapReadStatus::Ok)
            status = splitter.feed(std::string_view(chunk.constData(), std::size_t(chunk.size())));
    }
    // On a read error status has not been assigned yet, so the map is returned as CannotOpen, with
    // no lines, size or fingerprint.
    if (file.error() != QFileDevice::NoError)
        return map;
    // The splitter is finished only when no chunk has already reported a failure.
    if (status == tqm::MapReadStatus::Ok)
        status = splitter.finish();
    map->status = status;
    if (status != tqm::MapReadStatus::Ok)
        return map;
    map->size = size;
    map->sha256 = QString::fromLatin1(hash.result().toHex());
    // The narrowing to int16 relies on the splitter having reported Ok, which the header ties to
    // at most 32767 lines.
    map->lineCount = std::int16_t(lines.size());
    map->lines = std::move(lines);
    map->totals = tqm::wireTotals(map->lines, map->lineCount);
    map->problems = tqm::checkMap(map->lines, map->lineCount);
    return map;
}

QString LoadedMap::failureText() const
{
    // For Ok the switch breaks out and the text is empty.
    switch (status) {
    case tqm::MapReadStatus::Ok:
        break;
    case tqm::MapReadStatus::CannotOpen:
        return QStringLiteral("맵 파일을 열 수 없습니다: %1").arg(path);
    case tqm::MapReadStatus::TooManyLines:
        return QStringLiteral("맵 파일이 너무 큽니다. %1줄까지 보낼 수 있습니다: %2")
            .arg(tqm::kMaxMapLines)
            .arg(path);
    }
    return {};
}

QString LoadedMap::fileName() const
{
    return QFileInfo(path).fileName();
}

double LoadedMap::lineSeconds() const
{
    // The extra byte is the "y" start byte: frames of 3839 bytes give (3839 + 1) / 1920 = 2 s.
    return double(totals.bytes + 1) / kLineBytesPerSecond;
}

tqm::history::Record LoadedMap::attemptRecord(const QString &program, const QString &port,
                                              const QString &device, int unit) const
{
    tqm::history::Record start;
    start.program = program;
    start.mapPath = absolutePath;
    start.mapSize = size;
    start.mapSha256 = sha256;
    start.lines = lineCount;
    start.framesTotal = totals.frames;
    start.port = port;
    start.device = device;
    start.unit = unit;
    return start;
}

bool LoadedMap::writeWire(const QString &file) const
{
    const std::string wire = tqm::encodeWire(lines, lineCount);
    // QSaveFile writes to a temporary file and puts it in place only on commit(), so a failed
    // open, a short write or a failed commit leaves the target as it was.
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) &&
           out.write(wire.data(), qint64(wire.size())) == qint64(wire.size()) && out.commit();
}

} // namespace tqm::desk
