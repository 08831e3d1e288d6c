// Arbitrary bytes through the protocol decoder, fed in pieces of both
// directions as the input says: nothing crashes, and every byte fed ends in
// exactly one record of its direction, in order, once the decoder is finished.

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "app/PrinterErrors.h"
#include "app/StatusText.h"
#include "decode/FrameDecoder.h"

using namespace korvel::decode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in{std::string_view(reinterpret_cast<const char*>(data), size)};
    Decoder decoder({&PrinterErrorText, &InterpretEnq, &InterpretDle});
    std::string fed[2];
    std::vector<Record> out;
    while (!in.rest.empty()) {
        // One control byte: direction (bit 0), flush after (bit 1), piece length (bits 2..7).
        const std::uint8_t control = in.byte();
        const Direction d = (control & 1) != 0 ? Direction::FromPrinter : Direction::ToPrinter;
        const std::size_t want = control >> 2;
        const std::string piece(in.rest.substr(0, want));
        in.rest.remove_prefix(piece.size());
        decoder.feed(d, piece, out);
        fed[control & 1] += piece;
        // Bit 1: a flush after the piece, whole for an odd length, else of the unframed bytes only.
        if ((control & 2) != 0 && (want & 1) != 0)
            decoder.flush(d, out);
        else if ((control & 2) != 0)
            decoder.flushUnframed(d, out);
    }
    decoder.finish(out);
    if (decoder.pending(Direction::ToPrinter) != 0 || decoder.pending(Direction::FromPrinter) != 0)
        __builtin_trap();
    std::string seen[2];
    for (const Record& r : out) {
        const int side = r.direction == Direction::FromPrinter ? 1 : 0;
        if (r.bytes.empty() || r.title.empty() || r.offset != seen[side].size())
            __builtin_trap();
        seen[side] += r.bytes;
        if (RecordSummary(r).empty())
            __builtin_trap();
        RecordDetail(r);
    }
    if (seen[0] != fed[0] || seen[1] != fed[1])
        __builtin_trap();
    return 0;
}
