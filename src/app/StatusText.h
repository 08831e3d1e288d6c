#pragma once
// Interpretation of the printer's one-byte ENQ and DLE status answers as four
// Polish lines (UTF-8). The answer is taken as a signed byte; no answer is -1,
// and 0, negative values (0x80..0xFF) and no answer mean no communication.

#include <array>
#include <cstdint>
#include <string>

using StatusLines = std::array<std::string, 4>;

StatusLines InterpretEnq(int answer);
StatusLines InterpretDle(int answer);

// Caption of the information window for each query.
inline constexpr const char* kEnqCaption = "Interpretacja ENQ";
inline constexpr const char* kDleCaption = "Interpretacja DLE";
