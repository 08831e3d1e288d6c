// Arbitrary bytes as everything a printer line can do: a script of answers
// (to ENQ, DLE and frames), bytes that arrive unasked (babble), a hang-up at
// some moment, and a .bin sequence to send; the printer object runs its
// queries and the sequence sender over the fake line in virtual time. Every
// call ends (virtual time is bounded), and the answers it keeps are bounded.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FakeLine.h"
#include "FuzzInput.h"
#include "FuzzTemp.h"
#include "VirtualClock.h"
#include "link/Drukarka.h"

namespace {

using Input = FuzzInput;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in{std::string_view(reinterpret_cast<const char*>(data), size)};
    korvel::test::VirtualClock clock;
    korvel::test::FakePorts ports(clock);
    korvel::test::ScriptedPeer peer;
    ports.add("com3", &peer);

    const std::uint8_t ops = in.byte();
    const std::uint8_t hangUp = in.byte();
    const std::int64_t start = clock.nowMs();
    peer.on("\x05", in.text(4), in.byte(), in.byte() % 4 == 0 ? -1 : 1 + in.byte() % 8);
    peer.on("\x10", in.text(4), in.byte());
    peer.on("\x1b\\", in.text(200), in.byte() * 4);
    for (int i = 0, n = in.byte() % 4; i < n; ++i)
        peer.sendAt(start + in.byte() * 50, in.text(64));
    if (hangUp != 0)
        peer.setHangUpAt(start + hangUp * 40);
    if ((ops & 0x80) != 0)
        peer.setAcceptLimit(1 + in.byte() % 16);

    DrukarkaClass printer;
    printer.SetPort("COM3", 9600);
    printer.SetQuestionAnswer(true);
    KORVEL_FUZZ_CHECK(printer.OpenPort());
    if ((ops & 0x01) != 0)
        printer.QueryENQ();
    if ((ops & 0x02) != 0)
        printer.QueryDLE();
    if ((ops & 0x04) != 0)
        KORVEL_FUZZ_CHECK(std::string(printer.Identify(ops % 3)).size() <= 39);
    if ((ops & 0x08) != 0)
        printer.ReadClock();
    if ((ops & 0x10) != 0)
        printer.ReadStatus(0, static_cast<int>(in.byte() % 14) - 2);
    if ((ops & 0x20) != 0) {
        iBuffer reply;
        printer.ReadReply(reply, 1 + in.byte() * 4);
    }
    // The rest of the input is the .bin file to send.
    const iBuffer sequence(in.rest);
    printer.SendSequence(sequence, 1 + ops % 3);
    std::vector<char> answer(4096);
    printer.ReadAnswer(answer.data(), static_cast<int>(answer.size()));
    printer.ClosePort();
    // Waits are bounded: a few minutes of virtual time at most.
    KORVEL_FUZZ_CHECK(clock.nowMs() - start <= 30LL * 60 * 1000);
    return 0;
}
