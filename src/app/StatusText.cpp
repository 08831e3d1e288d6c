#include "app/StatusText.h"

namespace {

constexpr const char* kNoCommunication = "Brak komunikacji";

// The answer as the signed byte it came in; no answer (-1) stays -1 and so do
// 0xFF and every byte from 0x80 up: none of them is a status.
int signedAnswer(int answer)
{
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(answer & 0xFF));
}

} // namespace

StatusLines InterpretEnq(int answer)
{
    const int value = signedAnswer(answer);
    if (value <= 0)
        return {kNoCommunication, "", "", ""};
    return {
        (value & 8) ? "Tryb fiskalny." : "Tryb szkoleniowy.",
        (value & 4) ? "Ostatni rozkaz ziterpretowany poprawnie." : "Bład w interpretacji ostatniego rozkazu.",
        (value & 2) ? "Drukarka jest w stanie transakcji." : "Drukarka nie jest w stanie transakcji.",
        (value & 1) ? "Ostatnia transakcja zainterpretowana poprawnie."
                    : "Błąd w interpretacji ostatniej transakcji.",
    };
}

StatusLines InterpretDle(int answer)
{
    const int value = signedAnswer(answer);
    if (value <= 0)
        return {kNoCommunication, "", "", ""};
    StatusLines lines{
        (value & 4) ? "Drukarka jest w stanie ON-LINE." : "Drukarka jest w stanie OFF-LINE.",
        (value & 2) ? "Brak papieru." : "Papier założony.",
        "",
        "",
    };
    // A mechanism or controller fault outweighs the on-line state.
    if (value & 1)
        lines[0] = "Błąd mechanizmu lub sterownika.";
    return lines;
}
