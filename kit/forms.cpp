#include "forms.h"

#include <cstdlib>
#include <unistd.h>

namespace kit
{

namespace
{
EndHandler g_endHandler = nullptr;
}

void setEndHandler(EndHandler handler)
{
    g_endHandler = handler;
}

void EndProgram()
{
    if (g_endHandler)
        g_endHandler();
    // The operating system releases the windows, the port and the memory.
    ::_exit(0);
}

} // namespace kit
