// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Resource paths of the embedded pictures; linking tqm_artwork is all it takes to use them.
namespace artwork
{

inline constexpr char kIconCamera[] = ":/artwork/icon-camera.svg"; // main window
inline constexpr char kIconHammer[] = ":/artwork/icon-hammer.svg"; // port selection window
inline constexpr char kIconLink[] = ":/artwork/icon-link.svg";     // progress window
inline constexpr char kWordmark[] = ":/artwork/wordmark.svg";      // version window
inline constexpr char kLogo[] = ":/artwork/logo.svg";              // help menu window
inline constexpr char kUnitSwitchSide[] = ":/artwork/unit-switch-side.svg";
inline constexpr char kUnitJackSide[] = ":/artwork/unit-jack-side.svg";
inline constexpr char kCable[] = ":/artwork/cable.svg";
inline constexpr char kAdapter[] = ":/artwork/adapter.svg";
inline constexpr char kShotPort[] = ":/artwork/shot-port.png"; // present once generated
inline constexpr char kShotFile[] = ":/artwork/shot-file.png"; // present once generated

} // namespace artwork

// Revision of the picture set, raised when a picture changes; also gives the library its one object file.
const char *tqmArtworkVersion();
