#include "about/Systeminfo.h"

namespace {

// FNV-1a, 32 bits.
constexpr std::uint32_t kFnvOffset = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

std::uint32_t mix(std::uint32_t hash, std::uint8_t byte)
{
    return (hash ^ byte) * kFnvPrime;
}

} // namespace

std::uint32_t SystemInfo::ComputerNumber(std::uint32_t fsidLow, std::uint32_t fsidHigh)
{
    if (fsidLow == 0 && fsidHigh == 0)
        return 0;
    // A fixed tag in front, so that the number is not a plain fold of the id
    // that other programs may show.
    std::uint32_t hash = kFnvOffset;
    for (const char* p = "KORVEL computer"; *p != '\0'; ++p)
        hash = mix(hash, static_cast<std::uint8_t>(*p));
    for (const std::uint32_t half : {fsidLow, fsidHigh})
        for (int shift = 0; shift < 32; shift += 8)
            hash = mix(hash, static_cast<std::uint8_t>(half >> shift));
    // 0 means "unknown"; a known identity never reads as that.
    return hash == 0 ? 1 : hash;
}
