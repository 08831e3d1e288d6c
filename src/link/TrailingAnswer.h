#pragma once
// Waiting for a printer's trailing answer (what it says after the last
// acknowledged piece of a sequence) without a fixed pause: the wait lasts
// while bytes keep arriving and ends once the line has been silent for
// `silenceMs`, or `ceilingMs` after it began, whichever comes first. The
// bytes stay with the driver, so that ReadAnswer takes them in one read as
// after a fixed pause. All waits go through the Clock seam.

#include <cstdint>

class FastCom;

// Silence after which a trailing answer counts as complete. It covers the
// printer's turnaround and the latency timer of a USB serial adapter (16 ms
// by default) with room to spare.
constexpr int kTrailingSilenceMs = 50;

// Returns the number of bytes waiting when the wait ended (0: no answer).
std::uint32_t WaitForTrailingAnswer(FastCom& port, int silenceMs, int ceilingMs);
