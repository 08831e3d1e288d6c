#pragma once
// The header byte count the main window's timer keeps in HCount: how many
// bytes the eight header lines Line1..Line8 take in the printer, each line
// with its large-print box BLine1..BLine8 ("1" ticked).

#include <string>

#include "platform/Form.h"

// Header bytes the printer takes; a count above it turns the counter red.
constexpr int kHeaderByteLimit = 217;
constexpr int kHeaderLineCount = 8;

// For each non-empty line: its length, plus (w - length) / 2 + 1 with w = 22
// for a large-print line and 40 otherwise, the division truncating toward
// zero (so the term shrinks for a line longer than w and turns negative from
// w + 4 characters on). Lengths count UTF-16 units, as the window's text
// fields do; a missing field counts as empty.
int HeaderByteCount(const korvel::Form& form);

// Length of a UTF-8 text in UTF-16 units (a character beyond U+FFFF counts 2).
int Utf16Length(const std::string& utf8);
