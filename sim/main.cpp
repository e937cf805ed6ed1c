// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sim/simoptions.h"
#include "sim/simulator.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    // The program name in argv[0] is skipped.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const tqm::sim::ParsedOptions parsed = tqm::sim::parseOptions(arguments);
    if (!parsed.error.empty()) {
        // An option error exits with status 2 and points the user to the help text.
        std::cerr << "tqm5150-sim: " << parsed.error << "\nTry 'tqm5150-sim --help'.\n";
        return 2;
    }
    if (parsed.options.help) {
        std::cout << tqm::sim::usageText();
        return 0;
    }
    if (parsed.options.version) {
        // TQM_VERSION is joined to the surrounding literals at compile time, so it must expand to
        // a string literal.
        std::cout << "tqm5150-sim " TQM_VERSION "\n";
        return 0;
    }
    // The simulator's return value becomes the process exit status.
    return tqm::sim::runSimulator(parsed.options, std::cout, std::cerr);
}
