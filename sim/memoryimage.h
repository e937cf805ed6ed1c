// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tqm::sim
{

// The receiver's memory as rebuilt from the frames: a sparse set of written bytes.
class MemoryImage
{
  public:
    struct Run {
        std::uint32_t address;
        std::vector<std::uint8_t> bytes;
    };

    // Returns true when the address already held a byte (it is overwritten).
    bool write(std::uint32_t address, std::uint8_t value);
    std::optional<std::uint8_t> at(std::uint32_t address) const;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::uint32_t lowest() const;  // 0 when empty
    std::uint32_t highest() const; // 0 when empty
    // The 64 KiB segments that hold at least one byte, ascending.
    std::vector<std::uint32_t> segments() const;
    // Maximal stretches of consecutive written addresses, ascending.
    std::vector<Run> runs() const;

    // Every byte from the lowest to the highest written address; gaps hold `fill`.
    std::vector<std::uint8_t> flat(std::uint8_t fill = 0xFF) const;
    // Intel HEX text with CR LF line ends, in the layout of the map files: a segment record before
    // the first data record of every 64 KiB segment, data records of up to 16 bytes that never
    // cross a 16-byte boundary, and the end-of-file record. Segment records are type 02
    // (segment * 0x1000) while the image stays below 1 MiB; an image above that is written with
    // type 04 records (upper 16 address bits) throughout.
    std::string intelHex() const;

  private:
    struct Page {
        std::array<std::uint8_t, 256> data{};
        std::bitset<256> used;
    };
    std::map<std::uint32_t, Page> m_pages; // keyed by address / 256
    std::size_t m_size = 0;
};

} // namespace tqm::sim
