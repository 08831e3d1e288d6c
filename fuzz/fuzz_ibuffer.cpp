// Arbitrary bytes through every consuming parser of the byte buffer, and
// through moves that must hand the content over unchanged.
#include <cstdint>
#include <string_view>
#include <utility>

#include "link/Ibuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    {
        iBuffer b(in);
        // The cap of 64 rounds ends the loop even when a Take call consumes nothing from the
        // buffer.
        for (int i = 0; i < 64 && b.Length() > 0; ++i) {
            switch (i % 5) {
            case 0:
                b.TakeInt();
                break;
            case 1:
                b.TakeFloat();
                break;
            case 2:
                b.TakeHex();
                break;
            case 3:
                b.TakeIntAfter(";");
                break;
            default:
                b.HasDecimalPoint();
                b.Delete(0, 1);
                break;
            }
        }
    }
    {
        iBuffer b(in);
        // No cap here: the loop ends only once NextLine returns null, so a call that stops
        // advancing shows up as a hang.
        while (b.NextLine() != nullptr) {
        }
    }
    {
        iBuffer u(in);
        u.Unescape();
        iBuffer e(in);
        e.Escape();
        e.Unescape();
        iBuffer h(in);
        h.FromHexText();
        iBuffer c(in);
        c.CheckCrc();
        c.ToMazovia();
        c.FromMazovia();
        // For inputs shorter than 7 bytes the index equals the size, just past the last byte: size
        // 3 gives 3.
        c.StringAt(static_cast<int>(size % 7));
    }
    {
        iBuffer from(in);
        iBuffer to(std::move(from));
        // The emptied buffer must still have a readable zero byte at Data()[0].
        if (to.View() != in || from.Length() != 0 || from.Data()[0] != 0)
            __builtin_trap();
        from.Append(to); // a moved-from buffer is used again
        // The target already holds content here, so the assignment must replace it, not add to it.
        to = std::move(from);
        if (to.View() != in || from.Length() != 0)
            __builtin_trap();
        from.TakeInt();
        from.NextLine();
    }
    return 0;
}
