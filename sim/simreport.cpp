// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sim/simreport.h"

#include <cstdarg>
#include <cstdio>

namespace tqm::sim
{

namespace
{

// Output goes into a 512-byte buffer that vsnprintf keeps NUL-terminated, so the returned text is
// at most 511 characters.
std::string format(const char *pattern, ...)
{
    va_list args;
    va_start(args, pattern);
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += format("\\u%04x", unsigned(c));
            else
                out += c;
        }
    }
    return out + "\"";
}

// Four decimals, or null for a missing value; the same form is used for seconds, milliseconds and
// ratios.
std::string jsonNumber(std::optional<double> value)
{
    return value ? format("%.4f", *value) : std::string("null");
}

std::string jsonCount(std::uint64_t value)
{
    return std::to_string(value);
}

std::string downloadJson(const DownloadStats &d)
{
    std::string out = "{";
    // Times are seconds since the receiver's origin. start_delay runs from the "y" to the first
    // frame byte and is null when no frame byte arrived.
    out += "\"start_s\": " + jsonNumber(d.startSeconds);
    out += ", \"first_frame_byte_s\": " + jsonNumber(d.firstFrameByteSeconds);
    out +=
        ", \"start_delay_s\": " +
        jsonNumber(d.firstFrameByteSeconds ? std::optional<double>(*d.firstFrameByteSeconds - d.startSeconds)
                                           : std::nullopt);
    out += ", \"duration_s\": " + jsonNumber(d.duration());
    out += ", \"bytes\": " + jsonCount(d.bytes);
    out += ", \"frames\": " + jsonCount(d.frames);
    out += ", \"bad_frames\": " + jsonCount(d.badFrames);
    out += ", \"end_markers\": " + jsonCount(d.endMarkers);
    // The gap is stored in seconds and written in milliseconds.
    out += ", \"max_gap_ms\": " + jsonNumber(d.maxGapSeconds * 1000.0);
    out += ", \"utilisation\": " + jsonNumber(d.utilisation());
    out += ", \"outcome\": " + jsonString(outcomeName(d.outcome));
    return out + "}";
}

} // namespace

// Measured from the first frame byte to the last byte, so the wait after "y" is excluded; the
// result is 0 when no frame byte arrived.
double DownloadStats::duration() const
{
    return firstFrameByteSeconds ? lastByteSeconds - *firstFrameByteSeconds : 0.0;
}

// Received bytes as a share of what the line could carry in that time: a download that kept the
// line busy at kLineBytesPerSecond gives 1.0. There is no value when the duration is 0 or less,
// such as when every byte had the same arrival time.
std::optional<double> DownloadStats::utilisation() const
{
    const double seconds = duration();
    if (seconds <= 0)
        return std::nullopt;
    return double(bytes) / (seconds * kLineBytesPerSecond);
}

const char *outcomeName(DownloadStats::Outcome outcome)
{
    switch (outcome) {
    case DownloadStats::Outcome::Running:
        return "running";
    case DownloadStats::Outcome::Completed:
        return "completed";
    case DownloadStats::Outcome::HungUp:
        return "hung up";
    case DownloadStats::Outcome::PortClosed:
        return "port closed";
    }
    // Reached only by a value outside the four enumerators.
    return "?";
}

// Returns the newest download that got at least one frame byte, skipping downloads that were only
// a "y"; callers dereference firstFrameByteSeconds of the result on that basis.
const DownloadStats *Report::lastDownload() const
{
    for (auto it = downloads.rbegin(); it != downloads.rend(); ++it)
        if (it->firstFrameByteSeconds)
            return &*it;
    return nullptr;
}

std::string formatSummary(const Report &r)
{
    std::string out = "tqm5150-sim summary\n";
    out += format("  link               %s -> %s\n", r.link.c_str(), r.pty.c_str());
    // The delay line needs both times; before power-on only the open count is shown.
    if (r.powerOnSeconds && r.firstOpenSeconds)
        out += format("  powered on         %.3f s after the port was first opened; port opens: %llu\n",
                      *r.powerOnSeconds - *r.firstOpenSeconds, (unsigned long long)r.portOpens);
    else
        out += format("  powered on         no; port opens: %llu\n", (unsigned long long)r.portOpens);
    out +=
        format("  frames             %llu valid, %llu bad; end markers: %llu\n", (unsigned long long)r.frames,
               (unsigned long long)r.badFrames, (unsigned long long)r.endMarkers);
    out += format("  bytes received     %llu (stray %llu, discarded %llu, before power-on %llu)\n",
                  (unsigned long long)r.bytesReceived, (unsigned long long)r.strayBytes,
                  (unsigned long long)r.discardedBytes, (unsigned long long)r.ignoredBeforePowerOn);
    out += format("  characters sent    %llu, target %lld%s (start-up %llu, answers %llu, errors %llu, flood "
                  "%llu; unsent %llu)\n",
                  (unsigned long long)r.sent.total(), (long long)r.targetTotal, r.silent ? ", silent" : "",
                  (unsigned long long)r.sent.startUp, (unsigned long long)r.sent.answers,
                  (unsigned long long)r.sent.errors, (unsigned long long)r.sent.flood,
                  (unsigned long long)r.unsent);
    // Each comparison adds 0 or 1. Running downloads fall into none of the three counts, so the
    // three may add up to less than the number of downloads.
    unsigned long long completed = 0, hungUp = 0, closed = 0;
    for (const DownloadStats &d : r.downloads) {
        completed += d.outcome == DownloadStats::Outcome::Completed;
        hungUp += d.outcome == DownloadStats::Outcome::HungUp;
        closed += d.outcome == DownloadStats::Outcome::PortClosed;
    }
    out += format(
        "  downloads          %zu (completed %llu, hung up %llu, port closed %llu); end answers %llu\n",
        r.downloads.size(), completed, hungUp, closed, (unsigned long long)r.endAnswers);
    // The start delay below is read without a check because lastDownload returns only downloads
    // with a first frame byte.
    if (const DownloadStats *d = r.lastDownload()) {
        out +=
            format("  last download      %llu frames, %llu bytes in %.3f s (first frame byte to last byte)\n",
                   (unsigned long long)d->frames, (unsigned long long)d->bytes, d->duration());
        out += format("  start delay        %.3f s from \"y\" to the first frame byte\n",
                      *d->firstFrameByteSeconds - d->startSeconds);
        // There is no utilisation when the duration is zero, which the text reports as all bytes
        // arriving at once.
        if (const auto u = d->utilisation())
            out += format("  line utilisation   %.3f (%.1f %% of 1920 bytes/s); longest pause %.1f ms\n", *u,
                          *u * 100.0, d->maxGapSeconds * 1000.0);
        else
            out += "  line utilisation   n/a (all bytes arrived at once)\n";
    } else {
        out += "  last download      none\n";
    }
    if (r.imageBytes == 0) {
        out += "  image              empty\n";
    } else {
        std::string segments;
        // Segments and the address range are printed in hex here, while reportJson writes them as
        // decimal numbers.
        for (const std::uint32_t s : r.imageSegments)
            segments += format(" %X", s);
        out += format("  image              %llu bytes at %05X..%05X hex, segments%s",
                      (unsigned long long)r.imageBytes, r.imageLowest, r.imageHighest, segments.c_str());
        if (r.overwrittenBytes)
            out += format(", %llu overwritten", (unsigned long long)r.overwrittenBytes);
        out += "\n";
    }
    if (!r.imagePath.empty())
        out += format("  image file         %s (%s)\n", r.imagePath.c_str(), r.imageFormat.c_str());
    return out;
}

std::string reportJson(const Report &r)
{
    const DownloadStats *last = r.lastDownload();
    std::string out = "{\n";
    // Appends one "name": value line. Values arrive already in JSON form, and more=false leaves
    // out the comma after the last field.
    auto field = [&out](const char *name, const std::string &value, bool more = true) {
        out += format("  \"%s\": ", name) + value + (more ? ",\n" : "\n");
    };
    field("link", jsonString(r.link));
    field("pty", jsonString(r.pty));
    field("target_total", std::to_string(r.targetTotal));
    field("silent", r.silent ? "true" : "false");
    field("run_s", jsonNumber(r.runSeconds));
    field("first_open_s", jsonNumber(r.firstOpenSeconds));
    field("power_on_s", jsonNumber(r.powerOnSeconds));
    field("port_opens", jsonCount(r.portOpens));
    field("hang_ups", jsonCount(r.hangUps));
    field("end_answers", jsonCount(r.endAnswers));
    field("bytes_received", jsonCount(r.bytesReceived));
    field("ignored_before_power_on", jsonCount(r.ignoredBeforePowerOn));
    field("stray_bytes", jsonCount(r.strayBytes));
    field("frames", jsonCount(r.frames));
    field("bad_frames", jsonCount(r.badFrames));
    field("end_markers", jsonCount(r.endMarkers));
    field("discarded_bytes", jsonCount(r.discardedBytes));
    field("overwritten_bytes", jsonCount(r.overwrittenBytes));
    field("chars_sent", jsonCount(r.sent.total()));
    field("sent",
          "{\"start_up\": " + jsonCount(r.sent.startUp) + ", \"answers\": " + jsonCount(r.sent.answers) +
              ", \"errors\": " + jsonCount(r.sent.errors) + ", \"flood\": " + jsonCount(r.sent.flood) + "}");
    field("unsent", jsonCount(r.unsent));
    // These two describe lastDownload and are null when no download received a frame byte.
    field("download_s", last ? jsonNumber(last->duration()) : "null");
    field("utilisation", last ? jsonNumber(last->utilisation()) : "null");
    // An empty list gives "[]"; otherwise each entry goes on its own indented line.
    std::string downloads = "[";
    for (std::size_t i = 0; i < r.downloads.size(); ++i)
        downloads += (i ? ",\n    " : "\n    ") + downloadJson(r.downloads[i]);
    downloads += r.downloads.empty() ? "]" : "\n  ]";
    field("downloads", downloads);
    // The receivers key is written only when per-receiver summaries exist, so readers must accept
    // that it may be absent.
    if (!r.receivers.empty()) {
        std::string receivers = "[";
        for (std::size_t i = 0; i < r.receivers.size(); ++i) {
            const ReceiverSummary &s = r.receivers[i];
            receivers +=
                (i ? ",\n    " : "\n    ") +
                ("{\"power_on_s\": " + jsonNumber(s.powerOnSeconds) + ", \"power_off_s\": " +
                 jsonNumber(s.powerOffSeconds) + ", \"chars_sent\": " + jsonCount(s.charsSent) +
                 ", \"frames\": " + jsonCount(s.frames) + ", \"bad_frames\": " + jsonCount(s.badFrames) +
                 ", \"end_answers\": " + jsonCount(s.endAnswers) +
                 ", \"downloads\": " + jsonCount(s.downloads) + ", \"chatter\": " + jsonCount(s.chatter) +
                 ", \"image_bytes\": " + jsonCount(s.imageBytes) + "}");
        }
        field("receivers", receivers + "\n  ]");
    }
    std::string segments = "[";
    for (std::size_t i = 0; i < r.imageSegments.size(); ++i)
        segments += (i ? ", " : "") + std::to_string(r.imageSegments[i]);
    segments += "]";
    // The image object is the last field, so it passes false and the object closes without a
    // trailing comma; the path and format are written even when empty.
    field("image",
          "{\"path\": " + jsonString(r.imagePath) + ", \"format\": " + jsonString(r.imageFormat) +
              ", \"bytes\": " + jsonCount(r.imageBytes) + ", \"lowest\": " + std::to_string(r.imageLowest) +
              ", \"highest\": " + std::to_string(r.imageHighest) + ", \"segments\": " + segments + "}",
          false);
    return out + "}\n";
}

} // namespace tqm::sim
