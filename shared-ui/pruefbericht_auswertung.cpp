/*
 * Contributes no evaluation sections to the test report; the list is empty.
 */
#include "pruefbericht.h"

std::vector<TBerichtAbschnitt> PruefberichtAuswertungsabschnitte()
{
    return {};
}
