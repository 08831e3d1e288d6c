#include "link/Fastcom.h"

bool DetectWine()
{
    // A native build never runs under Wine.
    return false;
}
