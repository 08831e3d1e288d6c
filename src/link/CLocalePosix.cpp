/*
 * Uses one shared C locale, either per call through strtod_l or for the calling thread until the
 * scope restores the earlier one.
 */
#include "link/CLocale.h"

#include <locale.h>
#include <stdlib.h>

namespace korvel {

namespace {
locale_t cLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}
} // namespace

double strtodC(const char* text, char** end)
{
    return strtod_l(text, end, cLocale());
}

CLocaleScope::CLocaleScope() : m_old(reinterpret_cast<std::uintptr_t>(uselocale(cLocale()))) {}

CLocaleScope::~CLocaleScope()
{
    // uselocale acts on the calling thread alone, so the scope must end on the thread that created
    // it.
    uselocale(reinterpret_cast<locale_t>(m_old));
}

} // namespace korvel
