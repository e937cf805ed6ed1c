#include "upgradestate.h"

void UpgradeState::emptyMapLines()
{
    for (std::string &line : MapLines)
        std::string().swap(line);
}
