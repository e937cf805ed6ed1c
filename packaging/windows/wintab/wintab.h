/* Serves Wine's Wintab declarations (libwine-dev, LGPL) to Qt's Windows platform plugin, whose
   bundled copy is not in Debian's source package. */
#pragma once
#include <windows.h>
#include "/usr/include/wine/wine/windows/wintab.h"
