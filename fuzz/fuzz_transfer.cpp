// libFuzzer target over the transfer core: arbitrary bytes as a map file go through the line
// splitter, the send loop (into a sink that records every write) and the wire encoder. Any broken
// property aborts, so libFuzzer keeps the input as a crash artifact.
#include "hexcodec.h"
#include "maplines.h"
#include "records.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{

[[noreturn]] void violated(const char *what, int line)
{
    std::fprintf(stderr, "fuzz_transfer.cpp:%d: property violated: %s\n", line, what);
    std::abort();
}

#define REQUIRE(cond)                                                                                        \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            violated(#cond, __LINE__);                                                                       \
    } while (0)

// One call the send loop made on its sink, in order, with the first byte and the length of what
// it wrote (a pause writes nothing).
enum class Call : std::uint8_t { Transmit, Byte, Text, Pause };
struct Event {
    Call call;
    char first;         // the byte written (a text: its first byte)
    std::size_t length; // bytes written
    bool operator==(const Event &o) const { return call == o.call && first == o.first && length == o.length; }
};

// Records every call; optionally fails the write with index `failAt` and then checks that no
// further write, pause or line position follows, as after a port that went away.
class RecordingSink final : public tqm::RecordSink
{
  public:
    explicit RecordingSink(long failAt = -1) : m_failAt(failAt) {}

    bool Transmit(std::string_view text, std::uint8_t value) override
    {
        // The value handed over is the text's own, decoded once for checksum and wire alike.
        REQUIRE(value == static_cast<std::uint8_t>(tqm::Str2Hex(text)));
        const char byte = static_cast<char>(value);
        return write(Call::Transmit, std::string_view(&byte, 1));
    }
    bool writeByte(std::uint8_t value) override
    {
        const char byte = static_cast<char>(value);
        return write(Call::Byte, std::string_view(&byte, 1));
    }
    bool writeText(std::string_view text) override { return write(Call::Text, text); }
    void framePause() override
    {
        REQUIRE(!m_failed);
        m_events.push_back({Call::Pause, 0, 0});
    }
    void linePosition(std::int16_t lineIndex) override
    {
        REQUIRE(!m_failed);
        m_lines.push_back(lineIndex);
    }

    std::string m_wire;
    std::vector<Event> m_events;
    std::vector<std::int16_t> m_lines; // linePosition arguments
    long m_writes = 0;
    bool m_failed = false;

  private:
    bool write(Call call, std::string_view bytes)
    {
        REQUIRE(!m_failed);
        if (m_writes++ == m_failAt) {
            m_failed = true;
            return false;
        }
        m_wire += bytes;
        m_events.push_back({call, bytes.empty() ? '\0' : bytes[0], bytes.size()});
        return true;
    }

    long m_failAt;
};

// The calls must form a sequence of end markers (one ";" text write) and frames: segment,
// address high, address low, data and checksum as one byte each, the ":" text write, the pause.
// Every frame is six bytes ending in ":" whose first five add up to a multiple of 256.
void checkFrames(const RecordingSink &sink)
{
    static constexpr Call kFrame[] = {Call::Transmit, Call::Byte, Call::Byte, Call::Transmit,
                                      Call::Byte,     Call::Text, Call::Pause};
    const std::vector<Event> &events = sink.m_events;
    for (std::size_t at = 0; at < events.size();) {
        if (events[at].call == Call::Text && events[at].length == 1 && events[at].first == ';') {
            ++at;
            continue;
        }
        REQUIRE(at + 7 <= events.size());
        std::string frame;
        for (std::size_t k = 0; k < 7; ++k) {
            REQUIRE(events[at + k].call == kFrame[k]);
            REQUIRE(events[at + k].length == (kFrame[k] == Call::Pause ? 0u : 1u));
            if (kFrame[k] != Call::Pause)
                frame += events[at + k].first;
        }
        REQUIRE(frame[5] == ':');
        unsigned sum = 0;
        for (std::size_t k = 0; k < 5; ++k)
            sum += static_cast<unsigned char>(frame[k]);
        REQUIRE(sum % 256 == 0);
        at += 7;
    }
}

// The input with every CR LF turned into CR: what the lines, joined by CR, must give back.
std::string lineEndsAsCr(std::string_view bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
    }
    return out;
}

void checkSplit(std::string_view bytes, const std::vector<std::string> &lines, tqm::MapReadStatus status)
{
    if (status == tqm::MapReadStatus::TooManyLines) {
        REQUIRE(lines.size() == static_cast<std::size_t>(tqm::kMaxMapLines));
        return;
    }
    REQUIRE(status == tqm::MapReadStatus::Ok);
    REQUIRE(lines.size() <= static_cast<std::size_t>(tqm::kMaxMapLines));
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        REQUIRE(lines[i].find('\r') == std::string::npos);
        if (i > 0)
            joined += '\r';
        joined += lines[i];
    }
    // A line end after the last line leaves no empty line behind: the join needs it back.
    const std::string expected = lineEndsAsCr(bytes);
    if (!expected.empty() && expected.back() == '\r')
        joined += '\r';
    REQUIRE(joined == expected);

    // Pieces of a file read in chunks, cut anywhere (a CR LF too), give the same lines.
    const std::size_t piece = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes[0]) % 13;
    std::vector<std::string> chunked;
    tqm::MapLineSplitter splitter(chunked);
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        REQUIRE(splitter.feed(bytes.substr(at, piece)) == tqm::MapReadStatus::Ok);
    REQUIRE(splitter.finish() == tqm::MapReadStatus::Ok);
    REQUIRE(chunked == lines);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    std::vector<std::string> lines;
    const tqm::MapReadStatus status = tqm::splitMapLines(bytes, lines);
    checkSplit(bytes, lines, status);
    if (status != tqm::MapReadStatus::Ok)
        return 0; // the console loads nothing from such a file
    const auto lineCount = static_cast<std::int16_t>(lines.size());

    std::int16_t recLen = 0;
    RecordingSink first;
    REQUIRE(tqm::sendRecords(lines, lineCount, first, recLen));
    checkFrames(first);
    REQUIRE(first.m_lines.size() == lines.size());
    for (std::size_t i = 0; i < first.m_lines.size(); ++i)
        REQUIRE(first.m_lines[i] == static_cast<std::int16_t>(i));

    // Working values start afresh on every run: the same input gives the same writes.
    RecordingSink second;
    std::int16_t recLenAgain = 0;
    REQUIRE(tqm::sendRecords(lines, lineCount, second, recLenAgain));
    REQUIRE(second.m_wire == first.m_wire);
    REQUIRE(second.m_events == first.m_events);
    REQUIRE(recLenAgain == recLen);

    // The encoder sends what the send loop wrote.
    REQUIRE(tqm::encodeWire(lines, lineCount) == first.m_wire);

    // A write that fails (a port gone mid-transfer) ends the run at once: what came before is
    // exactly the start of the full run, and nothing follows.
    if (first.m_writes > 0) {
        std::uint32_t hash = 2166136261u; // FNV-1a: a failure point that varies with the content
        for (const char c : bytes)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        const long failAt = static_cast<long>(hash % static_cast<std::uint32_t>(first.m_writes));
        RecordingSink failing(failAt);
        std::int16_t recLenFail = 0;
        REQUIRE(!tqm::sendRecords(lines, lineCount, failing, recLenFail));
        REQUIRE(failing.m_failed);
        REQUIRE(failing.m_writes == failAt + 1);
        REQUIRE(first.m_wire.compare(0, failing.m_wire.size(), failing.m_wire) == 0);
        REQUIRE(failing.m_events.size() <= first.m_events.size());
        REQUIRE(std::equal(failing.m_events.begin(), failing.m_events.end(), first.m_events.begin()));
    }
    return 0;
}
