#pragma once
// The few POSIX calls the shared test sources use, for the Windows build of
// the tests (included before every test source by tests/windows/CMakeLists.txt).
// Test support only: the program itself never uses these.

#include <direct.h>
#include <io.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

inline int setenv(const char* name, const char* value, int overwrite)
{
    if (!overwrite && std::getenv(name) != nullptr)
        return 0;
    return _putenv_s(name, value);
}

inline int unsetenv(const char* name)
{
    return _putenv_s(name, "");
}

inline time_t timegm(struct tm* tm)
{
    return _mkgmtime(tm);
}

inline struct tm* gmtime_r(const time_t* t, struct tm* out)
{
    return gmtime_s(out, t) == 0 ? out : nullptr;
}

// Windows has no root; a test that wants "not root" gets it.
inline unsigned geteuid()
{
    return 1000;
}

inline char* mkdtemp(char* pattern)
{
    const std::size_t n = std::strlen(pattern);
    if (n < 6)
        return nullptr;
    std::random_device seed;
    std::mt19937 random(seed());
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = n - 6; i < n; ++i)
            pattern[i] = kLetters[random() % 36];
        if (_mkdir(pattern) == 0)
            return pattern;
    }
    return nullptr;
}
