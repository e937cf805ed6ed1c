// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sim/frameparser.h"

#include <algorithm>

namespace tqm::sim
{

namespace
{
constexpr std::uint8_t kColon = ':';
constexpr std::uint8_t kEndMarker = ';';
} // namespace

bool Frame::isValid() const
{
    // The checksum rule is that the five bytes before the ":" add up to a multiple of 256; for
    // example 0x01, 0x02, 0x03, 0x04 and 0xF6 add up to 0x100.
    unsigned sum = 0;
    for (int i = 0; i < 5; ++i)
        sum += bytes[i];
    return bytes[5] == kColon && sum % 256 == 0;
}

void FrameParser::feed(std::uint8_t byte, std::vector<Event> &events)
{
    // A ";" is an end marker only at a frame boundary, when the window is empty; in the middle of
    // a frame it is stored like any other byte.
    if (m_length == 0 && byte == kEndMarker) {
        events.push_back({Kind::EndMarker, {}});
        m_inStep = true;
        return;
    }
    m_window[m_length++] = byte;
    if (m_length < m_window.size())
        return;

    Frame frame{m_window};
    if (frame.isValid()) {
        events.push_back({Kind::Frame, frame});
        m_length = 0;
        m_inStep = true;
        return;
    }
    // A rejected window is reported only when the parser was in step, so the windows rejected
    // while it searches for the next boundary are not reported again.
    if (m_inStep)
        events.push_back({Kind::BadFrame, frame});

    const auto colon = std::find(m_window.begin(), m_window.end(), kColon);
    // For a window "AB:CDE" the colon is at index 2, so three bytes are dropped and "CDE" stays; a
    // window without ":" loses only its first byte.
    const std::size_t drop = colon == m_window.end() ? 1 : std::size_t(colon - m_window.begin()) + 1;
    dropFront(drop);
    m_discarded += drop;
    // The parser is back in step only when the whole window was dropped, which happens when the
    // ":" was the sixth byte.
    m_inStep = m_length == 0;
    // The colon test limits this to drops made at a ":"; after such a drop, each ";" left at the
    // front becomes an end marker.
    while (colon != m_window.end() && m_length > 0 && m_window[0] == kEndMarker) {
        dropFront(1);
        events.push_back({Kind::EndMarker, {}});
        m_inStep = true;
    }
}

void FrameParser::flush(std::vector<Event> &events)
{
    if (m_length == 0)
        return;
    Frame partial;
    std::copy(m_window.begin(), m_window.begin() + m_length, partial.bytes.begin());
    if (m_inStep)
        events.push_back({Kind::BadFrame, partial});
    // A trailing ";" is reported as an end marker and is not counted among the discarded bytes.
    const bool endMarker = m_window[m_length - 1] == kEndMarker;
    m_discarded += m_length - (endMarker ? 1 : 0);
    m_length = 0;
    m_inStep = true;
    if (endMarker)
        events.push_back({Kind::EndMarker, {}});
}

std::size_t FrameParser::reset()
{
    const std::size_t dropped = m_length;
    m_discarded += dropped;
    m_length = 0;
    m_inStep = true;
    return dropped;
}

void FrameParser::dropFront(std::size_t count)
{
    // The remaining bytes move to the front of the window; `count` must not be larger than
    // `m_length`.
    std::copy(m_window.begin() + count, m_window.begin() + m_length, m_window.begin());
    m_length -= count;
}

} // namespace tqm::sim
