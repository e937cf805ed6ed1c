// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLatin1String>

// Resource paths of the embedded pictures; linking tqm_artwork is all it takes to use them.
namespace artwork
{

inline constexpr QLatin1String kIconCamera(":/artwork/icon-camera.svg"); // main window
inline constexpr QLatin1String kIconHammer(":/artwork/icon-hammer.svg"); // port selection window
inline constexpr QLatin1String kIconLink(":/artwork/icon-link.svg");     // progress window
inline constexpr QLatin1String kWordmark(":/artwork/wordmark.svg");      // version window
inline constexpr QLatin1String kLogo(":/artwork/logo.svg");              // help menu window
inline constexpr QLatin1String kUnitSwitchSide(":/artwork/unit-switch-side.svg");
inline constexpr QLatin1String kUnitJackSide(":/artwork/unit-jack-side.svg");
inline constexpr QLatin1String kCable(":/artwork/cable.svg");
inline constexpr QLatin1String kAdapter(":/artwork/adapter.svg");
inline constexpr QLatin1String kShotPort(":/artwork/shot-port.png"); // present once generated
inline constexpr QLatin1String kShotFile(":/artwork/shot-file.png"); // present once generated

} // namespace artwork

// Revision of the picture set, raised when a picture changes; also gives the library its one object file.
const char *tqmArtworkVersion();
