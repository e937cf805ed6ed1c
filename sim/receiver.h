// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sim/frameparser.h"
#include "sim/memoryimage.h"
#include "sim/simreport.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tqm::sim
{

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

// What the receiver says. The console only counts characters: start-up text, answer to "y" and
// answer after the end marker of a clean upgrade add up to the target total (77 by default).
inline constexpr std::string_view kStartUpText = "TQM5150 boot V2.10\r\n"; // 20 characters
inline constexpr std::string_view kDownloadModeText = "download mode\r\n"; // 15
inline constexpr std::string_view kNotInDownloadModeText = "error: not in download mode\r\n";
inline constexpr std::string_view kBadFrameText = "error: bad frame\r\n";
inline constexpr std::string_view kDownloadFailedText = "download failed\r\n";
inline constexpr std::string_view kDoneText = "done\r\n";

inline constexpr std::int64_t kDefaultTotal = 77;
// The console cannot tell which ";" is its last: a ";" followed by this long a quiet line ends
// the download. Every ";" arms the wait and every other byte cancels it, so that a ";" taken
// into a damaged frame still ends the download (the partial frame then counts as bad).
inline constexpr std::chrono::milliseconds kQuietTime{300};

// The answer after the end marker, given how many characters were sent since power-on.
// A clean download gets an answer that brings the total to exactly `total` ("download complete",
// the frame count right-aligned with blanks, CR LF; shorter wordings when little room is left).
// Once the total is reached or passed, or after a fault, the answer is a short fixed text, made
// two characters longer if it would land on 77 or 78, the counts the console takes for success.
std::string endAnswer(std::int64_t sentSoFar, std::int64_t total, std::uint64_t frames, bool clean);

// The N-th character (from 0) of the flood text: lines of 62 letters and digits and CR LF.
char floodCharacter(std::uint64_t index);

struct ReceiverConfig {
    double bootDelaySeconds = 1.0;
    std::int64_t total = kDefaultTotal;
    bool silent = false;
    std::uint64_t flood = 0;       // extra characters right after the start-up text
    std::uint64_t unplugAfter = 0; // hang the line up after this many valid frames; 0: never
};

// The receiver's behaviour without any I/O: bytes from the console go in with their arrival
// time, what it says comes out of pendingOutput(), and the caller moves time on with advance().
//
// Modes: off until boot-delay seconds after the port was first opened (bytes are ignored), then
// idle; "y" enters download mode and is answered; the download ends with the end answer once a
// ";" has been followed by kQuietTime without bytes, or when the port is closed or the line hung
// up (back to idle). Outside download mode any byte but "y" is a fault. The first fault of a
// download (or of an idle stretch) is answered with an error text; later ones are only counted.
// Faults last until the next end answer, which then reports the failure instead of hitting the
// target total.
class Receiver
{
  public:
    enum class Mode { Off, Idle, Download };

    Receiver(const ReceiverConfig &config, TimePoint origin);

    void portOpened(TimePoint now);
    void portClosed(TimePoint now);
    // The line was hung up (after hangUpRequested()): unsent output is lost, the download ends.
    // Power, image and counts stay.
    void lineHungUp(TimePoint now);
    void receive(const std::uint8_t *data, std::size_t size, TimePoint now);
    void receive(std::string_view bytes, TimePoint now)
    {
        receive(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(), now);
    }
    // Fires the timers that are due: power-on, end of download.
    void advance(TimePoint now);
    std::optional<TimePoint> nextDeadline() const;

    // The next characters to write; empty when there is nothing to say.
    std::string_view pendingOutput();
    // `count` characters of pendingOutput() went out on the line.
    void outputWritten(std::size_t count);
    // Everything said so far that has not been written yet.
    std::uint64_t unsentCharacters() const;

    // The unplug fault: the line should be hung up now. Bytes after the frame that triggered it
    // are discarded.
    bool hangUpRequested() const { return m_hangUpRequested; }

    Mode mode() const { return m_mode; }
    std::uint64_t charactersSent() const { return m_sent.total(); }
    // End answers given; when silent, the downloads that reached the point of answering.
    std::uint64_t endAnswers() const { return m_endAnswers; }
    const MemoryImage &image() const { return m_image; }
    const std::vector<DownloadStats> &downloads() const { return m_downloads; }

    // Fills the receiver's part of the report (everything but link, pty and image file).
    void fillReport(Report &report, TimePoint now) const;

  private:
    enum class Kind { StartUp, Answer, Error, Flood };
    struct Chunk {
        Kind kind;
        std::string text;
        std::size_t offset = 0;
        std::uint64_t floodLeft = 0; // flood characters still to generate after `text`
    };

    double seconds(TimePoint t) const;
    void handleByte(std::uint8_t byte, TimePoint now);
    void handleEvents(DownloadStats &download);
    void say(Kind kind, std::string_view text);
    void fault(std::string_view answer);
    void startDownload(TimePoint now);
    void finishDownload();
    void interruptDownload(DownloadStats::Outcome outcome);
    std::uint64_t committedCharacters() const;

    ReceiverConfig m_config;
    TimePoint m_origin;
    Mode m_mode = Mode::Off;
    std::optional<TimePoint> m_firstOpen;
    std::optional<TimePoint> m_bootAt;
    std::optional<TimePoint> m_powerOn;
    std::optional<TimePoint> m_quietUntil;
    bool m_faulty = false;
    bool m_faultAnswered = false;
    bool m_hangUpRequested = false;
    bool m_unplugDone = false;

    FrameParser m_parser;
    std::vector<FrameParser::Event> m_events;
    MemoryImage m_image;
    std::vector<DownloadStats> m_downloads;

    std::deque<Chunk> m_output;
    std::uint64_t m_floodIndex = 0;
    std::uint64_t m_lost = 0;
    SentCounts m_sent;

    std::uint64_t m_portOpens = 0;
    std::uint64_t m_hangUps = 0;
    std::uint64_t m_endAnswers = 0;
    std::uint64_t m_bytesReceived = 0;
    std::uint64_t m_ignoredBeforePowerOn = 0;
    std::uint64_t m_strayBytes = 0;
    std::uint64_t m_frames = 0;
    std::uint64_t m_badFrames = 0;
    std::uint64_t m_endMarkers = 0;
    std::uint64_t m_discardedAtHangUp = 0;
    std::uint64_t m_overwritten = 0;
};

} // namespace tqm::sim
