#pragma once
// VersionInformationClass: the version text of the program, "a.b.c.d" from the
// four numbers of the build (the CMake project version), " Beta" when the
// second and third numbers are both 0, then " z dnia " and the date of the
// program file in the fixed form yyyy-MM-dd, and a full stop. Without
// numbers the text reads "-1.-1.-1.-1 Beta".

#include <array>
#include <optional>
#include <string>

using VersionNumbers = std::array<int, 4>;

class VersionInformationClass {
public:
    // The running program: the build's numbers and the modification date of
    // its executable.
    VersionInformationClass();
    // Given numbers (none: no version known) and date text.
    VersionInformationClass(const std::optional<VersionNumbers>& numbers, const std::string& date);

    const std::string& VersionText() const { return m_text; }
    const std::optional<VersionNumbers>& Numbers() const { return m_numbers; }

    // The numbers the build passes in, none when it passes none.
    static std::optional<VersionNumbers> BuildNumbers();
    // yyyy-MM-dd (local time) of the running executable's modification, the
    // build date when the executable cannot be examined.
    static std::string ProgramFileDate();
    // yyyy-MM-dd of the build (__DATE__), empty when it cannot be read.
    static std::string CompileDate();
    static std::string FormatDate(int year, int month, int day);

private:
    std::optional<VersionNumbers> m_numbers;
    std::string m_text;
};
