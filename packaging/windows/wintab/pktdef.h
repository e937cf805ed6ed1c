/* Serves Wine's packet definition (libwine-dev, LGPL); see wintab.h beside it. */
#include "wintab.h"
#include "/usr/include/wine/wine/windows/pktdef.h"
