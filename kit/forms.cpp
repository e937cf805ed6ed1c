#include "forms.h"

#include <cstdlib>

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
    std::_Exit(0);
}

} // namespace kit
