// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sim/receiver.h"

#include <algorithm>

namespace tqm::sim
{

namespace
{

// A "y" outside download mode starts a download; inside one, a "y" that arrives before the first
// frame byte is only answered again.
constexpr std::uint8_t kStartByte = 'y';
// Every ";" arms the quiet timer in handleByte; a ";" does not end the download by itself.
constexpr std::uint8_t kEndMarkerByte = ';';
// pendingOutput generates flood text at most this many characters at a time, so even a large flood
// is held only in pieces of this size.
constexpr std::size_t kFloodChunk = 1024;

// These counts are fixed at 77 and 78 whatever the configured total is; endAnswer applies them
// only to the short fixed answers.
bool isSuccessCount(std::int64_t count)
{
    return count == 77 || count == 78;
}

// Exactly `need` characters (need >= 1).
std::string fitted(std::int64_t need, std::uint64_t frames)
{
    // The long label is tried first, then "done", each laid out as label, at least one blank, the
    // count and CR LF. Example: need 42 with 12 frames gives the count "12 frames" (9 characters).
    // The shortest form for "download complete" is 17+1+9+2 = 29, so 42-29+1 = 14 blanks are
    // inserted, and 17+14+9+2 = 42 characters result.
    const std::string count = std::to_string(frames) + (frames == 1 ? " frame" : " frames");
    for (const std::string label : {"download complete", "done"}) {
        const std::int64_t shortest = std::int64_t(label.size() + 1 + count.size() + 2);
        if (need >= shortest)
            return label + std::string(std::size_t(need - shortest + 1), ' ') + count + "\r\n";
    }
    // When there is no room for a label with the count, one character gives a bare LF. Otherwise
    // the start of "done" is cut or padded with blanks to need-2 and CR LF is added. Example with
    // 12 frames: need 5 gives "don" CR LF, and need 7 gives "done " CR LF.
    if (need < 2)
        return "\n";
    std::string text = std::string(kDoneText.substr(0, 4)).substr(0, std::size_t(need - 2));
    text.resize(std::size_t(need - 2), ' ');
    return text + "\r\n";
}

} // namespace

// Only a clean download with room left gets the padded answer, so fitted always sees need of at
// least 1. Example of the other path: a clean download with sentSoFar 71 and total 71 would make
// 77 with "done" CR LF, so it becomes "--done" CR LF and the total is 79.
std::string endAnswer(std::int64_t sentSoFar, std::int64_t total, std::uint64_t frames, bool clean)
{
    if (clean && total > sentSoFar)
        return fitted(total - sentSoFar, frames);
    std::string text(clean ? kDoneText : kDownloadFailedText);
    if (isSuccessCount(sentSoFar + std::int64_t(text.size())))
        text.insert(0, "--");
    return text;
}

// The column is index modulo 64. Columns 62 and 63 are CR and LF, and the rest pick from the 62
// letters and digits, shifted by one for each line (index / 64). Example: index 0 gives '0', index
// 64 gives '1', and index 126 gives CR.
char floodCharacter(std::uint64_t index)
{
    static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const unsigned column = unsigned(index % 64);
    if (column == 62)
        return '\r';
    if (column == 63)
        return '\n';
    return kAlphabet[(column + index / 64) % 62];
}

// m_origin is the zero point for every seconds value in the statistics and the report.
Receiver::Receiver(const ReceiverConfig &config, TimePoint origin) : m_config(config), m_origin(origin) {}

double Receiver::seconds(TimePoint t) const
{
    return std::chrono::duration<double>(t - m_origin).count();
}

// Only the first open sets the boot time; later opens, such as those after a hang-up, are counted
// but leave the power-on schedule alone.
void Receiver::portOpened(TimePoint now)
{
    ++m_portOpens;
    if (!m_firstOpen) {
        m_firstOpen = now;
        m_bootAt = now + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(m_config.bootDelaySeconds));
    }
}

void Receiver::portClosed(TimePoint)
{
    // Output waits in the line until the port is opened again, as the pseudo-terminal keeps it.
    interruptDownload(DownloadStats::Outcome::PortClosed);
}

void Receiver::lineHungUp(TimePoint)
{
    // The download is ended first, while the mode is still Download, so it records HungUp. The
    // queued output, including flood not yet generated, then counts as lost.
    interruptDownload(DownloadStats::Outcome::HungUp);
    m_lost += unsentCharacters();
    m_output.clear();
    m_hangUpRequested = false;
    // m_unplugDone stops handleEvents from requesting another hang-up. The mode is left as it is,
    // so the receiver stays powered.
    m_unplugDone = true;
    ++m_hangUps;
}

void Receiver::receive(const std::uint8_t *data, std::size_t size, TimePoint now)
{
    // Counted before the loop, so bytes discarded at a hang-up still appear in bytesReceived.
    m_bytesReceived += size;
    for (std::size_t i = 0; i < size; ++i) {
        // A frame inside this same buffer can set the flag, so the check runs for each byte; if
        // the flag was already set on entry, the whole buffer is discarded.
        if (m_hangUpRequested) {
            // The line is going down: what came after the last frame never reaches the receiver.
            m_discardedAtHangUp += size - i;
            return;
        }
        handleByte(data[i], now);
    }
}

void Receiver::handleByte(std::uint8_t byte, TimePoint now)
{
    switch (m_mode) {
    case Mode::Off:
        ++m_ignoredBeforePowerOn;
        return;
    // Any byte but "y" is a fault here. Only the first fault since the last download start, end or
    // interruption gets the error text.
    case Mode::Idle:
        if (byte == kStartByte) {
            startDownload(now);
        } else {
            ++m_strayBytes;
            fault(kNotInDownloadModeText);
        }
        return;
    case Mode::Download:
        break;
    }

    // Any byte cancels a pending quiet timer; the timer is armed again below if this byte is a
    // ";".
    m_quietUntil.reset();
    // Download mode is entered only through startDownload, which pushes an entry, so back() is the
    // running download.
    DownloadStats &download = m_downloads.back();
    const double t = seconds(now);
    if (!download.firstFrameByteSeconds) {
        if (byte == kStartByte) {
            // The console repeated its start before sending anything: confirm again.
            say(Kind::Answer, kDownloadModeText);
            return;
        }
        // The first frame byte starts the duration; from then on each byte updates the longest gap
        // since the previous byte.
        download.firstFrameByteSeconds = t;
    } else {
        download.maxGapSeconds = std::max(download.maxGapSeconds, t - download.lastByteSeconds);
    }
    download.lastByteSeconds = t;
    ++download.bytes;

    // The event list is reused for each byte: it is cleared, filled by the parser, then applied to
    // this download's counts.
    m_events.clear();
    m_parser.feed(byte, m_events);
    handleEvents(download);
    // The timer is armed after the events were handled, so a ";" that completes a frame is counted
    // first and then starts the quiet wait.
    if (byte == kEndMarkerByte)
        m_quietUntil = now + kQuietTime;
}

void Receiver::handleEvents(DownloadStats &download)
{
    for (const FrameParser::Event &event : m_events) {
        switch (event.kind) {
        case FrameParser::Kind::Frame:
            // Frames are counted per download and in total. m_overwritten grows by one for each
            // frame whose write reports an overwrite.
            ++download.frames;
            ++m_frames;
            if (m_image.write(event.frame.address(), event.frame.data()))
                ++m_overwritten;
            // m_frames counts across all downloads, so the unplug fires when the run's Nth valid
            // frame arrives, in whichever download that happens.
            if (m_config.unplugAfter != 0 && !m_unplugDone && m_frames == m_config.unplugAfter)
                m_hangUpRequested = true;
            break;
        case FrameParser::Kind::BadFrame:
            ++download.badFrames;
            ++m_badFrames;
            fault(kBadFrameText);
            break;
        // End markers are only counted; the download ends when the quiet timer fires in advance.
        case FrameParser::Kind::EndMarker:
            ++download.endMarkers;
            ++m_endMarkers;
            break;
        }
    }
}

void Receiver::fault(std::string_view answer)
{
    // m_faulty lasts until finishDownload and turns its answer into a failure. m_faultAnswered
    // limits the error text to one per download or idle stretch.
    m_faulty = true;
    if (!m_faultAnswered) {
        m_faultAnswered = true;
        say(Kind::Error, answer);
    }
}

void Receiver::startDownload(TimePoint now)
{
    DownloadStats download;
    download.startSeconds = seconds(now);
    m_downloads.push_back(download);
    m_mode = Mode::Download;
    // m_faulty is left as it is, so a fault from the idle stretch before "y" still turns this
    // download's end answer into a failure.
    m_faultAnswered = false;
    say(Kind::Answer, kDownloadModeText);
}

void Receiver::finishDownload()
{
    const std::uint64_t frames = m_downloads.back().frames;
    // committedCharacters also counts output that is queued but not yet written, so the answer is
    // sized against everything already said. Example: 20 start-up characters plus 15 download-mode
    // characters with a total of 77 leave 42 for the answer.
    say(Kind::Answer, endAnswer(std::int64_t(committedCharacters()), m_config.total, frames, !m_faulty));
    m_downloads.back().outcome = DownloadStats::Outcome::Completed;
    m_mode = Mode::Idle;
    // The fault state is cleared only here, after the answer that reports it.
    m_faulty = false;
    m_faultAnswered = false;
    ++m_endAnswers;
}

void Receiver::interruptDownload(DownloadStats::Outcome outcome)
{
    // The quiet timer is dropped even when no download is running, so advance cannot finish a
    // download that was interrupted.
    m_quietUntil.reset();
    if (m_mode != Mode::Download)
        return;
    // The parser is reset so that bytes of a partial frame are not joined to the next download's
    // bytes; m_faulty stays set for the next end answer.
    m_parser.reset();
    m_downloads.back().outcome = outcome;
    m_mode = Mode::Idle;
    m_faultAnswered = false;
}

void Receiver::advance(TimePoint now)
{
    // Power-on happens once: m_bootAt exists only after the first port open, and no method of this
    // class sets the mode back to Off.
    if (m_mode == Mode::Off && m_bootAt && now >= *m_bootAt) {
        m_mode = Mode::Idle;
        m_powerOn = now;
        say(Kind::StartUp, kStartUpText);
        // The flood chunk is queued after the start-up text with no text, only a count;
        // pendingOutput generates the characters when the chunk reaches the front.
        if (m_config.flood > 0 && !m_config.silent)
            m_output.push_back({Kind::Flood, {}, 0, m_config.flood});
    }
    // Flushing may turn a partial frame into events. These are applied before the end answer, so a
    // bad frame still makes the answer a failure.
    if (m_quietUntil && now >= *m_quietUntil) {
        m_quietUntil.reset();
        m_events.clear();
        m_parser.flush(m_events);
        handleEvents(m_downloads.back());
        finishDownload();
    }
}

std::optional<TimePoint> Receiver::nextDeadline() const
{
    // Before power-on, this is the boot time, or nothing until the port was first opened; after
    // power-on, it is only the quiet timer.
    if (m_mode == Mode::Off)
        return m_bootAt;
    return m_quietUntil;
}

void Receiver::say(Kind kind, std::string_view text)
{
    // Silent mode drops the text here, while callers still update their counters, such as the end
    // answer count.
    if (m_config.silent || text.empty())
        return;
    m_output.push_back({kind, std::string(text)});
}

std::string_view Receiver::pendingOutput()
{
    if (m_output.empty())
        return {};
    Chunk &chunk = m_output.front();
    // A flood chunk is refilled only when its current text was fully written, with up to
    // kFloodChunk characters continuing the pattern from m_floodIndex. Example: a flood of 2500
    // goes out as 1024, 1024 and 452 characters.
    if (chunk.offset == chunk.text.size() && chunk.floodLeft > 0) {
        const std::size_t size = std::size_t(std::min<std::uint64_t>(kFloodChunk, chunk.floodLeft));
        chunk.text.resize(size);
        for (char &c : chunk.text)
            c = floodCharacter(m_floodIndex++);
        chunk.floodLeft -= size;
        chunk.offset = 0;
    }
    // The view points into the chunk's string, so it is usable only until the next outputWritten
    // or pendingOutput call.
    return std::string_view(chunk.text).substr(chunk.offset);
}

void Receiver::outputWritten(std::size_t count)
{
    if (m_output.empty())
        return;
    Chunk &chunk = m_output.front();
    // Counts beyond the current chunk are clamped, so one call never moves past the front chunk.
    count = std::min(count, chunk.text.size() - chunk.offset);
    chunk.offset += count;
    switch (chunk.kind) {
    case Kind::StartUp:
        m_sent.startUp += count;
        break;
    case Kind::Answer:
        m_sent.answers += count;
        break;
    case Kind::Error:
        m_sent.errors += count;
        break;
    case Kind::Flood:
        m_sent.flood += count;
        break;
    }
    // A chunk stays at the front while flood remains, so the next pendingOutput refills it.
    if (chunk.offset == chunk.text.size() && chunk.floodLeft == 0)
        m_output.pop_front();
}

std::uint64_t Receiver::unsentCharacters() const
{
    std::uint64_t count = 0;
    // Flood not yet generated is included, so lineHungUp and the report count it as unsent.
    for (const Chunk &chunk : m_output)
        count += chunk.text.size() - chunk.offset + chunk.floodLeft;
    return count;
}

std::uint64_t Receiver::committedCharacters() const
{
    // Sent plus queued: the number of characters the console will have seen once all output is
    // written.
    return m_sent.total() + unsentCharacters();
}

void Receiver::fillReport(Report &report, TimePoint now) const
{
    report.targetTotal = m_config.total;
    report.silent = m_config.silent;
    report.runSeconds = seconds(now);
    if (m_firstOpen)
        report.firstOpenSeconds = seconds(*m_firstOpen);
    if (m_powerOn)
        report.powerOnSeconds = seconds(*m_powerOn);
    report.portOpens = m_portOpens;
    report.hangUps = m_hangUps;
    report.endAnswers = m_endAnswers;
    report.bytesReceived = m_bytesReceived;
    report.ignoredBeforePowerOn = m_ignoredBeforePowerOn;
    report.strayBytes = m_strayBytes;
    report.frames = m_frames;
    report.badFrames = m_badFrames;
    report.endMarkers = m_endMarkers;
    // Discarded bytes combine the parser's own discards, the bytes of a frame still in progress,
    // and the bytes dropped at a hang-up.
    report.discardedBytes = m_parser.discardedBytes() + m_parser.pendingBytes() + m_discardedAtHangUp;
    report.overwrittenBytes = m_overwritten;
    report.sent = m_sent;
    // Unsent output includes what was lost at hang-ups as well as what is still queued.
    report.unsent = m_lost + unsentCharacters();
    report.downloads = m_downloads;
    report.imageBytes = m_image.size();
    report.imageLowest = m_image.lowest();
    report.imageHighest = m_image.highest();
    report.imageSegments = m_image.segments();
}

} // namespace tqm::sim
