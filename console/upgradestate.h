// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/maplines.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The main window's working data for an upgrade. Lives as long as the window; nothing of it is
// stored on disk. Counts are 16-bit and never wrap.
struct UpgradeState {
    static constexpr int MapLinesCapacity = tqm::kMapLinesCapacity;

    std::int16_t TickCount = 0;
    // The lines of the map file read last; full capacity from the start, never resized.
    std::vector<std::string> MapLines = std::vector<std::string>(MapLinesCapacity);
    std::int16_t LineCount = 0;
    std::int16_t RecLen = 0;
    std::array<std::uint8_t, 1> OutByte{};
    std::int16_t DevReady = 0;
    std::int16_t RxCount = 0;

    // Every line becomes empty (and gives its memory back); the capacity stays.
    void emptyMapLines();
};
