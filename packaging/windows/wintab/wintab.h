/* Serves Wine's Wintab declarations (libwine-dev, LGPL) to Qt's Windows platform plugin, whose
   bundled copy is not in Debian's source package. Wine's header leans on a few of Wine's own
   macros and on the API calling-convention name of the original header; they are given here in
   terms of the Windows headers. */
#pragma once
#include <windows.h>

#ifndef WINELIB_NAME_AW
#ifdef UNICODE
#define WINELIB_NAME_AW(name) name##W
#else
#define WINELIB_NAME_AW(name) name##A
#endif
#endif
#ifndef DECL_WINELIB_TYPE_AW
#define DECL_WINELIB_TYPE_AW(type) typedef WINELIB_NAME_AW(type) type;
#endif
#ifndef API
#define API WINAPI
#endif

#include "/usr/include/wine/wine/windows/wintab.h"
