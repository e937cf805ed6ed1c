// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tqm::sim
{

// The console's line runs at 19200 baud, 8N1: ten bit times a byte.
inline constexpr double kLineBytesPerSecond = 1920.0;

// One download: from "y" to the answer after the end marker, a hang-up, or the console closing
// the port. Times are seconds since the simulator started.
struct DownloadStats {
    enum class Outcome { Running, Completed, HungUp, PortClosed };

    double startSeconds = 0; // "y" arrived
    std::optional<double> firstFrameByteSeconds;
    double lastByteSeconds = 0;
    std::uint64_t bytes = 0; // from the first frame byte to the last byte, end markers included
    std::uint64_t frames = 0;
    std::uint64_t badFrames = 0;
    std::uint64_t endMarkers = 0;
    double maxGapSeconds = 0; // longest pause between two arrivals after the first frame byte
    Outcome outcome = Outcome::Running;

    double duration() const;
    // bytes / (duration x 1920 bytes per second); none while the download spans no time at all.
    std::optional<double> utilisation() const;
};

const char *outcomeName(DownloadStats::Outcome outcome);

struct SentCounts {
    std::uint64_t startUp = 0;
    std::uint64_t answers = 0; // answers to "y" and after the end marker
    std::uint64_t errors = 0;
    std::uint64_t flood = 0;

    std::uint64_t total() const { return startUp + answers + errors + flood; }
};

// One receiver of several played in a row (--receivers), as it stood when it powered off.
struct ReceiverSummary {
    std::optional<double> powerOnSeconds;
    double powerOffSeconds = 0;
    std::uint64_t charsSent = 0;
    std::uint64_t frames = 0;
    std::uint64_t badFrames = 0;
    std::uint64_t endAnswers = 0;
    std::uint64_t downloads = 0;
    std::uint64_t chatter = 0; // characters said after its upgrade (--chatty)
    std::uint64_t imageBytes = 0;
};

// Everything the summary and the JSON report show.
struct Report {
    std::string link;
    std::string pty;
    std::string imagePath; // empty: no image written
    std::string imageFormat;
    std::int64_t targetTotal = 0;
    bool silent = false;

    double runSeconds = 0;
    std::optional<double> firstOpenSeconds;
    std::optional<double> powerOnSeconds;
    std::uint64_t portOpens = 0;
    std::uint64_t hangUps = 0;
    std::uint64_t endAnswers = 0;

    std::uint64_t bytesReceived = 0;
    std::uint64_t ignoredBeforePowerOn = 0;
    std::uint64_t strayBytes = 0; // bytes other than "y" outside download mode
    std::uint64_t frames = 0;
    std::uint64_t badFrames = 0;
    std::uint64_t endMarkers = 0;
    std::uint64_t discardedBytes = 0;
    std::uint64_t overwrittenBytes = 0;

    SentCounts sent;          // characters written to the line since power-on
    std::uint64_t unsent = 0; // said but never written: lost at a hang-up or still queued at exit

    std::vector<DownloadStats> downloads;

    std::uint64_t imageBytes = 0;
    std::uint32_t imageLowest = 0;
    std::uint32_t imageHighest = 0;
    std::vector<std::uint32_t> imageSegments;
    // With --receivers: every receiver so far, the one powered on (the rest of the report) last.
    std::vector<ReceiverSummary> receivers;

    // The latest download that got as far as a frame byte, if any.
    const DownloadStats *lastDownload() const;
};

// A one-screen text summary, lines ending in "\n".
std::string formatSummary(const Report &report);
// The same figures as one JSON object.
std::string reportJson(const Report &report);

} // namespace tqm::sim
