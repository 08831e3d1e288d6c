#pragma once
// Number formatting and parsing in the C locale, whatever locale the process
// runs in: a Polish locale's decimal comma must never reach the printer. Each
// platform's file (CLocalePosix.cpp, CLocaleWin32.cpp) does it its own way.

#include <cstdint>

namespace korvel {

// strtod in the C locale.
double strtodC(const char* text, char** end);

// The calling thread formats in the C locale while this object lives.
class CLocaleScope {
public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    // The platform's record of what to restore.
    std::uintptr_t m_old = 0;
    int m_mode = 0;
};

} // namespace korvel
