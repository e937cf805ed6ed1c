#pragma once

#include "senderoptions.h"

namespace sender
{

class Terminal;

// Runs what the options ask for (list the ports, check the map, a dry run, or the upgrade) and
// returns the exit code. Needs a QCoreApplication; runs the event loop while it waits.
int runSender(const SenderOptions &options, Terminal &terminal);

} // namespace sender
