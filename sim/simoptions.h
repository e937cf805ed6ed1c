// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tqm::sim
{

enum class ImageFormat { Hex, Binary };

struct Options {
    std::string link = "/tmp/tqm5150-com1";
    double bootDelaySeconds = 1.0;
    std::int64_t total = 77;
    std::string imagePath;
    ImageFormat imageFormat = ImageFormat::Hex;
    std::string reportPath;
    bool exitAfterEnd = false;
    std::uint64_t unplugAfter = 0;
    std::uint64_t flood = 0;
    bool silent = false;
    // Several receivers in a row: each powers off once its upgrade was answered, and after
    // `betweenSeconds` the next one powers on and speaks.
    std::uint64_t receivers = 1;
    double betweenSeconds = 5.0;
    std::uint64_t chatty = 0; // this receiver (from 1) keeps talking after its upgrade
    double chatterSeconds = 5.0;
    // Receivers (from 1) whose clean upgrade totals --fail-total characters: the verdict fails.
    std::vector<std::uint64_t> failing;
    std::int64_t failTotal = 80;
    // Receivers (from 1) whose cable is pulled after --unplug-after frames: the line is hung up,
    // the receiver taken away (powered off), and the next follows after --between.
    std::vector<std::uint64_t> pulled;
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    Options options;
    std::string error; // empty when the command line was understood
};

// Options take their value as the next argument or after "=" (--total=80).
ParsedOptions parseOptions(const std::vector<std::string> &arguments);
std::string usageText();

} // namespace tqm::sim
