#pragma once
// The fuzz input read piece by piece: single bytes, and texts whose length
// is the byte before them (at most `max`). An input that ran out reads as
// zero bytes and empty texts.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

struct FuzzInput {
    std::string_view rest;
    std::uint8_t byte()
    {
        if (rest.empty())
            return 0;
        const auto b = static_cast<std::uint8_t>(rest.front());
        rest.remove_prefix(1);
        return b;
    }
    std::string text(std::size_t max = 63)
    {
        const std::size_t want = byte() % (max + 1);
        const std::size_t n = std::min<std::size_t>(want, rest.size());
        std::string s(rest.substr(0, n));
        rest.remove_prefix(n);
        return s;
    }
};
