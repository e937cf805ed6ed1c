// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tqm::sim
{

// One data frame as the console sends it: segment byte, address high, address low, data byte,
// checksum, ":".
struct Frame {
    std::array<std::uint8_t, 6> bytes{};

    std::uint8_t segment() const { return bytes[0]; }
    std::uint8_t data() const { return bytes[3]; }
    // Where the byte lands in the receiver's memory: segment * 0x10000 + address.
    std::uint32_t address() const
    {
        return std::uint32_t(bytes[0]) << 16 | std::uint32_t(bytes[1]) << 8 | bytes[2];
    }
    // The sixth byte is ":" and the five bytes before it add up to a multiple of 256.
    bool isValid() const;
};

// Turns the byte stream after "y" into frames and end markers.
//
// In step, every six bytes make one frame and a ";" where a frame would start is an end marker.
// A six-byte window that is not a valid frame is reported once as a bad frame; then the parser
// looks for the next frame boundary: it drops the bytes up to and including the first ":" in
// the window (the likeliest end of the damaged frame), or only the first byte if the window
// holds no ":", and tries again as bytes arrive. A ";" left at the front after such a drop is
// taken as an end marker. Windows rejected while searching are not counted again; their bytes
// are counted as discarded. Back in step after a valid frame, an end marker, or a rejected
// window that ended in ":" (a frame with a wrong checksum but the right length).
class FrameParser
{
  public:
    enum class Kind { Frame, EndMarker, BadFrame };
    struct Event {
        Kind kind;
        Frame frame; // the valid frame, or the rejected window of a bad frame
    };

    // Appends what the byte completes to `events` (nothing, or one or more events).
    void feed(std::uint8_t byte, std::vector<Event> &events);
    // The line went quiet in the middle of a frame: the partial frame is bad (reported once, as
    // above), and a ";" as its last byte is taken as the end marker it most likely was.
    void flush(std::vector<Event> &events);
    // Drops a partial frame (the line went away); returns how many bytes were dropped.
    std::size_t reset();

    std::size_t pendingBytes() const { return m_length; }
    std::uint64_t discardedBytes() const { return m_discarded; }

  private:
    void dropFront(std::size_t count);

    std::array<std::uint8_t, 6> m_window{};
    std::size_t m_length = 0;
    bool m_inStep = true;
    std::uint64_t m_discarded = 0;
};

} // namespace tqm::sim
