#include "link/CLocale.h"

#include <locale.h>
#include <stdlib.h>

#include <string>

namespace korvel {

namespace {
_locale_t cLocale()
{
    static _locale_t loc = _create_locale(LC_ALL, "C");
    return loc;
}
} // namespace

double strtodC(const char* text, char** end)
{
    return _strtod_l(text, end, cLocale());
}

// The thread gets a locale of its own for the scope's life, set to C for
// numbers; the previous per-thread setting and numeric locale come back after.
CLocaleScope::CLocaleScope() : m_mode(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE))
{
    const char* old = setlocale(LC_NUMERIC, nullptr);
    m_old = reinterpret_cast<std::uintptr_t>(new std::string(old ? old : "C"));
    setlocale(LC_NUMERIC, "C");
}

CLocaleScope::~CLocaleScope()
{
    auto* old = reinterpret_cast<std::string*>(m_old);
    setlocale(LC_NUMERIC, old->c_str());
    delete old;
    _configthreadlocale(m_mode);
}

} // namespace korvel
