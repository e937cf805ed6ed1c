// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sim/memoryimage.h"

#include <algorithm>
#include <cstdio>

namespace tqm::sim
{

namespace
{

// The checksum is the two's complement of the low byte of the sum of the count, both offset bytes,
// the type and the data; the end-of-file record (type 1, no data) sums to 1 and gets checksum
// 0xFF, giving ":00000001FF".
std::string record(std::uint8_t type, std::uint16_t offset, const std::uint8_t *data, std::size_t count)
{
    unsigned sum = unsigned(count) + (offset >> 8) + (offset & 0xFF) + type;
    std::string line = ":";
    char pair[3];
    auto put = [&](unsigned value) {
        std::snprintf(pair, sizeof pair, "%02X", value & 0xFF);
        line += pair;
    };
    put(unsigned(count));
    put(offset >> 8);
    put(offset & 0xFF);
    put(type);
    for (std::size_t i = 0; i < count; ++i) {
        put(data[i]);
        sum += data[i];
    }
    // When the sum's low byte is 0, this gives 0x100, which put() masks to "00".
    put(0x100 - (sum & 0xFF));
    line += "\r\n";
    return line;
}

} // namespace

bool MemoryImage::write(std::uint32_t address, std::uint8_t value)
{
    // operator[] creates the 256-byte page on the first write to it, so a page in the map always
    // has at least one used slot.
    Page &page = m_pages[address >> 8];
    const unsigned slot = address & 0xFF;
    const bool overwritten = page.used.test(slot);
    page.data[slot] = value;
    if (!overwritten) {
        page.used.set(slot);
        // m_size counts distinct addresses, so overwriting an address leaves it unchanged.
        ++m_size;
    }
    return overwritten;
}

std::optional<std::uint8_t> MemoryImage::at(std::uint32_t address) const
{
    const auto it = m_pages.find(address >> 8);
    if (it == m_pages.end() || !it->second.used.test(address & 0xFF))
        return std::nullopt;
    return it->second.data[address & 0xFF];
}

std::uint32_t MemoryImage::lowest() const
{
    if (m_pages.empty())
        return 0;
    const auto &[index, page] = *m_pages.begin();
    unsigned slot = 0;
    // The loop ends because a page exists only after write() has set one of its bits.
    while (!page.used.test(slot))
        ++slot;
    return index << 8 | slot;
}

std::uint32_t MemoryImage::highest() const
{
    if (m_pages.empty())
        return 0;
    const auto &[index, page] = *m_pages.rbegin();
    unsigned slot = 255;
    while (!page.used.test(slot))
        --slot;
    return index << 8 | slot;
}

std::vector<std::uint32_t> MemoryImage::segments() const
{
    std::vector<std::uint32_t> result;
    for (const auto &entry : m_pages) {
        // A page index shifted right by 8 is the address shifted right by 16, which is the 64 KiB
        // segment; the map is ordered, so pages of the same segment come one after another.
        const std::uint32_t segment = entry.first >> 8;
        if (result.empty() || result.back() != segment)
            result.push_back(segment);
    }
    return result;
}

std::vector<MemoryImage::Run> MemoryImage::runs() const
{
    std::vector<Run> result;
    for (const auto &[index, page] : m_pages) {
        for (unsigned slot = 0; slot < 256; ++slot) {
            if (!page.used.test(slot))
                continue;
            const std::uint32_t address = index << 8 | slot;
            // A new run starts when the address does not directly follow the previous run; a run
            // at 0x10 holding 3 bytes continues only at 0x13.
            if (result.empty() || result.back().address + result.back().bytes.size() != address)
                result.push_back({address, {}});
            result.back().bytes.push_back(page.data[slot]);
        }
    }
    return result;
}

std::vector<std::uint8_t> MemoryImage::flat(std::uint8_t fill) const
{
    if (empty())
        return {};
    const std::uint32_t base = lowest();
    std::vector<std::uint8_t> bytes(highest() - base + 1, fill);
    for (const auto &[index, page] : m_pages)
        for (unsigned slot = 0; slot < 256; ++slot)
            if (page.used.test(slot))
                bytes[(index << 8 | slot) - base] = page.data[slot];
    return bytes;
}

std::string MemoryImage::intelHex() const
{
    // Type 04 records are used for the whole file as soon as any byte lies above 0xFFFFF.
    const bool linear = !empty() && highest() > 0xFFFFF;
    std::string text;
    std::optional<std::uint32_t> segment;
    for (const Run &run : runs()) {
        std::size_t done = 0;
        while (done < run.bytes.size()) {
            const std::uint32_t address = run.address + std::uint32_t(done);
            // A record stops at the next 16-byte boundary; from 0x1234A at most 6 bytes fit before
            // 0x12350.
            const std::size_t count = std::min<std::size_t>(16 - (address & 0xF), run.bytes.size() - done);
            if (segment != address >> 16) {
                segment = address >> 16;
                // A type 02 record holds the segment times 0x1000, because its value is later
                // multiplied by 16 (segment 1 gives 0x1000, a base of 0x10000); a type 04 record
                // holds the segment as it is.
                const std::uint16_t value = linear ? std::uint16_t(*segment) : std::uint16_t(*segment << 12);
                const std::uint8_t field[2] = {std::uint8_t(value >> 8), std::uint8_t(value & 0xFF)};
                text += record(linear ? 0x04 : 0x02, 0, field, 2);
            }
            // The record's offset is the low 16 bits, relative to the base set by the last segment
            // record.
            text += record(0x00, std::uint16_t(address & 0xFFFF), run.bytes.data() + done, count);
            done += count;
        }
    }
    // The end-of-file record always closes the text, even when the image is empty.
    text += record(0x01, 0, nullptr, 0);
    return text;
}

} // namespace tqm::sim
