#include "artwork.h"

const char *tqmArtworkVersion()
{
    return "1";
}
