#pragma once
// Expected printer frames built from named pieces, computed here
// independently of the code under test: ESC P, the payload as it goes on the
// wire, the checksum (two upper-case hexadecimal digits of 0xFF combined by
// exclusive or with every payload byte) and ESC \.

#include <cstdio>
#include <string>

namespace korvel::test {

inline const std::string kFrameStart = "\x1BP";
inline const std::string kFrameEnd = "\x1B\\";

inline std::string FrameChecksum(const std::string& payload)
{
    unsigned sum = 0xFF;
    for (char c : payload)
        sum ^= static_cast<unsigned char>(c);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum & 0xFFu);
    return digits;
}

// ESC P payload checksum ESC backslash.
inline std::string CheckedFrame(const std::string& payload)
{
    return kFrameStart + payload + FrameChecksum(payload) + kFrameEnd;
}

// ESC P payload ESC backslash, without a checksum.
inline std::string PlainFrame(const std::string& payload)
{
    return kFrameStart + payload + kFrameEnd;
}

// Every byte outside 0x20..0x7E as "[xHH]", as the command editor writes it.
inline std::string escapedBytes(const std::string& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string line;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b <= 0x7E)
            line += c;
        else
            line += std::string("[x") + hex[b >> 4] + hex[b & 15] + "]";
    }
    return line;
}

// The frame as a command editor line ("[x1B]P...[x1B]\").
inline std::string escapedFrameOf(const std::string& payload)
{
    return escapedBytes(CheckedFrame(payload));
}

} // namespace korvel::test
