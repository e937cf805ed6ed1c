// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Times the transfer core on a full-size map: loading the file as the programs do (lines, totals,
// check and fingerprint), encoding the frames and the pause between frames. Run by hand:
// bench_core [repetitions]
#include "core/maplines.h"
#include "core/records.h"
#include "desk/loadedmap.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int kDataBytesPerLine = 16;
constexpr int kLinesPerSegment = 4096;                     // 16 bytes x 4096 lines fill one 64 KiB segment
// Six bytes of ten bits are 60 bits, and 60 / 19200 s is 3.125 ms a frame.
constexpr double kFrameWireMs = 6 * 10 / 19200.0 * 1000.0; // six bytes of ten bit times at 19200 baud

std::string hexByte(int value)
{
    // Only the low eight bits count, as two uppercase digits: 0x1AB gives "AB".
    static const char digits[] = "0123456789ABCDEF";
    return {digits[(value >> 4) & 0xF], digits[value & 0xF]};
}

// An Intel HEX record with a correct line checksum.
std::string record(int type, int address, const std::vector<int> &data)
{
    // Byte count, address high and low byte, then type: 16 bytes at 0x0010 of type 00 start
    // ":10001000".
    std::string line =
        ":" + hexByte(int(data.size())) + hexByte(address >> 8) + hexByte(address & 0xFF) + hexByte(type);
    int sum = int(data.size()) + (address >> 8) + (address & 0xFF) + type;
    for (int value : data) {
        line += hexByte(value);
        sum += value;
    }
    // The checksum is the two's complement of the low byte of the sum, so all the line's bytes add
    // up to zero modulo 256: a sum of 0x1F3 gives 256 - 0xF3 = 0x0D; the last mask turns 256 into
    // 00 when the low byte is already zero.
    return line + hexByte((256 - (sum & 0xFF)) & 0xFF);
}

// 32767 lines: a type 02 line at the start of every 64 KiB segment, type 00 lines of 16 bytes,
// and the end-of-file line last.
std::string makeMap(int &dataFrames)
{
    std::string map;
    dataFrames = 0;
    int segment = 0;
    int address = 0;
    // One line fewer than kMaxMapLines, so that the end-of-file line added after the loop makes
    // exactly the count that main checks against the loaded line count.
    for (int line = 0; line < tqm::kMaxMapLines - 1; ++line) {
        if (address == 0 && line % (kLinesPerSegment + 1) == 0) {
            // Segment 1 gives the data bytes 10 00; the segment number wraps after 15, so the
            // first byte always fits in one byte.
            map += record(2, 0, {(segment << 4) & 0xFF, 0});
            segment = (segment + 1) & 0xF;
        } else {
            std::vector<int> data;
            for (int i = 0; i < kDataBytesPerLine; ++i)
                data.push_back((line * 7 + i * 13) & 0xFF);
            map += record(0, address, data);
            // Each data byte is taken as one frame, as the per-frame and wire-time figures in main
            // count them.
            dataFrames += kDataBytesPerLine;
            address = (address + kDataBytesPerLine) & 0xFFFF;
        }
        map += "\r\n";
    }
    map += record(1, 0, {}) + "\r\n";
    return map;
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // With an even count this is the upper of the two middle values (index 2 of 4); reps is at
    // least 1, so the vector is never empty.
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // A non-number or zero gives atoi's 0, raised to 1; without an argument, 15 runs.
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    int dataFrames = 0;
    const std::string map = makeMap(dataFrames);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("bench_core_" + std::to_string(Clock::now().time_since_epoch().count()) + ".map");
    {
        // The stream lives only in this block, so the file is flushed and closed before it is
        // loaded.
        std::ofstream out(path, std::ios::binary);
        out.write(map.data(), std::streamsize(map.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
            return 1;
        }
    }

    tqm::desk::MapPtr loaded;
    std::vector<double> loadMs;
    for (int i = 0; i < reps; ++i) {
        const auto start = Clock::now();
        loaded = tqm::desk::LoadedMap::load(QString::fromStdString(path.string()));
        loadMs.push_back(msSince(start));
        // A failed status or any other line count ends the run, removing the temporary file first.
        if (!loaded->ok() || loaded->lineCount != tqm::kMaxMapLines) {
            std::fprintf(stderr, "loading failed (status %d, %d lines)\n", int(loaded->status),
                         int(loaded->lineCount));
            std::filesystem::remove(path);
            return 1;
        }
    }
    std::filesystem::remove(path);
    // A reference into the last loaded map, which `loaded` keeps alive for the encode runs.
    const std::vector<std::string> &mapLines = loaded->lines;
    const std::int16_t lineCount = loaded->lineCount;

    std::vector<double> encodeMs;
    std::size_t wireBytes = 0;
    for (int i = 0; i < reps; ++i) {
        const auto start = Clock::now();
        const std::string wire = tqm::encodeWire(mapLines, lineCount);
        encodeMs.push_back(msSince(start));
        wireBytes = wire.size();
    }

    // Many calls per timing: the per-call figure is the median run divided by 20000.
    constexpr int kPauseCalls = 20000;
    std::vector<double> pauseMs;
    for (int i = 0; i < reps; ++i) {
        const auto start = Clock::now();
        for (int call = 0; call < kPauseCalls; ++call)
            tqm::busyPause();
        pauseMs.push_back(msSince(start));
    }

    // Milliseconds times 1e6 are nanoseconds: 5 ms over 500000 frames is 10 ns a frame.
    const double encodeNsPerFrame = median(encodeMs) * 1e6 / dataFrames;
    const double pauseUsPerCall = median(pauseMs) * 1e3 / kPauseCalls;

    std::printf("map: %d lines, %zu bytes, %d data frames, %zu wire bytes\n", int(lineCount), map.size(),
                dataFrames, wireBytes);
    std::printf("medians of %d runs\n", reps);
    std::printf("load (LoadedMap::load): %8.2f ms per file\n", median(loadMs));
    std::printf("encode (encodeWire):    %8.2f ms per file, %6.1f ns per frame\n", median(encodeMs),
                encodeNsPerFrame);
    std::printf("pause (busyPause):      %8.2f us per call\n", pauseUsPerCall);
    std::printf("wire time of one frame: %8.3f ms at 19200 baud 8N1\n", kFrameWireMs);
    // One pause is counted for each frame: frames times 3.125 ms on the wire, and frames times the
    // per-call microseconds in seconds of CPU.
    std::printf("whole map on the wire:  %8.1f s (frames alone); pauses add %.1f s of CPU time\n",
                dataFrames * kFrameWireMs / 1000.0, dataFrames * pauseUsPerCall / 1e6);
    return 0;
}
