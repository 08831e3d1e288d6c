/*
 * Composes the version text once, in the constructor; VersionText then just returns it. The
 * default constructor feeds the two-argument one with the build's numbers and the program file's
 * date, so fixed values can be passed in to get a predictable text.
 */
#include "about/Versioninformation.h"

#include <cstdio>
#include <cstring>

std::string VersionInformationClass::FormatDate(int year, int month, int day)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

// __DATE__ is "Mmm dd yyyy".
std::string VersionInformationClass::CompileDate()
{
    static const char* const kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char* date = __DATE__;
    int month = 0;
    // The table holds three letters per month, so "Mar" matches at offset 6, where m is 2, and
    // gives month 3.
    for (int m = 0; m < 12; ++m)
        if (std::strncmp(kMonths + 3 * m, date, 3) == 0)
            month = m + 1;
    int day = 0;
    int year = 0;
    // Reading starts after the month name, and %d skips blanks, so the space-padded "Mar  5 2024"
    // yields 5 and 2024.
    if (std::sscanf(date + 3, "%d %d", &day, &year) != 2)
        return {};
    return FormatDate(year, month, day);
}

std::optional<VersionNumbers> VersionInformationClass::BuildNumbers()
{
#if defined(KORVEL_VERSION_MAJOR) && defined(KORVEL_VERSION_MINOR)
    // A part CMake leaves out (a three-part version) is passed empty and reads 0.
    return VersionNumbers{(KORVEL_VERSION_MAJOR + 0), (KORVEL_VERSION_MINOR + 0), (KORVEL_VERSION_PATCH + 0),
                          (KORVEL_VERSION_TWEAK + 0)};
#else
    return std::nullopt;
#endif
}

VersionInformationClass::VersionInformationClass()
    : VersionInformationClass(BuildNumbers(), ProgramFileDate())
{
}

VersionInformationClass::VersionInformationClass(const std::optional<VersionNumbers>& numbers,
                                                 const std::string& date)
    : m_numbers(numbers)
{
    if (numbers) {
        const VersionNumbers& n = *numbers;
        char text[64];
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", n[0], n[1], n[2], n[3]);
        m_text = text;
        if (n[1] == 0 && n[2] == 0)
            m_text += " Beta";
    }
    // Four formatted numbers take at least seven characters, so this applies only when no numbers
    // were given.
    if (m_text.size() < 4)
        m_text = "-1.-1.-1.-1 Beta";
    m_text += " z dnia " + date + ".";
}
