// The protocol decoder: a hand-built frame of every command and every answer
// kind with its decoded line, frames split over reads, noise between frames,
// and every byte accounted for.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Frames.h"
#include "app/PrinterErrors.h"
#include "app/StatusText.h"
#include "decode/FrameDecoder.h"

namespace {

using korvel::decode::Decoder;
using korvel::decode::Direction;
using korvel::decode::Record;
using korvel::decode::RecordKind;
using korvel::test::CheckedFrame;
using korvel::test::PlainFrame;

// The order counts: error texts first, then the ENQ reader, then the DLE reader. The last test
// passes an empty set instead to show what the decoder says without them.
const korvel::decode::Dictionaries kDictionaries{&PrinterErrorText, &InterpretEnq, &InterpretDle};

// Decodes the bytes in one piece and gives one line per record, in order. Comparing the whole
// vector therefore also catches a missing, extra or misplaced record.
std::vector<std::string> summaries(Direction d, const std::string& bytes)
{
    std::vector<std::string> lines;
    for (const Record& r : korvel::decode::DecodeBytes(d, bytes, kDictionaries))
        lines.push_back(korvel::decode::RecordSummary(r));
    return lines;
}

// Must get the same payload that went into CheckedFrame, or the two sums differ. The literal sums
// in this file fit an XOR over the payload bytes starting from 0xFF: for "0#s", 0x30 ^ 0x23 ^ 0x73
// = 0x60, and 0x60 ^ 0xFF = 0x9F.
std::string sumOk(const std::string& payload)
{
    const std::string c = korvel::test::FrameChecksum(payload);
    return "Suma kontrolna: podana " + c + ", obliczona " + c + ": zgodna";
}

// Expected for #c, #v and #s, which may come without a sum. A command that needs one reads
// differently when it is left out: "brak, oczekiwana 96".
const std::string kNoSum = "Suma kontrolna: brak (rozkaz wysyłany bez sumy)";

struct Case {
    const char* what;
    Direction direction;
    // A string made from a plain literal ends at the first zero byte, so a case containing 0x00
    // has to give its length explicitly.
    std::string bytes;
    // One entry per expected record, in stream order; stray bytes count as a record too.
    std::vector<std::string> lines;
};

// Frames built from the command layouts, and what the decoder says of them.
std::vector<Case> requestCases()
{
    // 0x92 and 0x86 are ł and ą in Mazovia. The gross is wrong on purpose: 2 × 1.50 = 3.00, not
    // 3.10. When editing such literals, mind that a hex escape swallows any hex digits after it,
    // so a letter from a to f must not follow directly.
    const std::string line2 = "1;2$lCHLEB \x92\x86\r2\rB/1.50/3.10/5/";
    // 0x0E and 0x14 enclose the double-width text and are reported as a property of the line, not
    // as part of it. The leading spaces belong to the text and must survive decoding.
    const std::string header = "0$f\x0E     FIRMA\x14\r" + std::string(15, ' ') + "ul. D\x92uga 5\r\xFF";
    // The three reports on 2;0;0;1#r differ only in the sum: 96 agrees, 97 is wrong, and none at
    // all names the expected 96. Both VAT forms must give the same rates: the new one writes 100
    // for exempt and 101 for inactive in the rate itself, the old one puts flags 2 and 1 before
    // $p. Month 13 and a parameter count of 3 instead of 4 add a remark, but the fields are still
    // listed.
    return {
        {"clock query",
         Direction::ToPrinter,
         PlainFrame("0#c"),
         {"Odczyt zegara [#c]: Parametr: 0; " + kNoSum}},
        {"identification",
         Direction::ToPrinter,
         PlainFrame("#v"),
         {"Identyfikacja drukarki [#v]: " + kNoSum}},
        {"full status",
         Direction::ToPrinter,
         PlainFrame("0#s"),
         {"Odczyt statusu [#s]: Rozkaz: 0; " + kNoSum}},
        {"status 23",
         Direction::ToPrinter,
         PlainFrame("23#s"),
         {"Odczyt statusu [#s]: Rozkaz: 23; " + kNoSum}},
        // The status request with its checksum, as the frame's own example: 0#s 9F.
        {"status with checksum",
         Direction::ToPrinter,
         "\x1BP0#s9F\x1B\\",
         {"Odczyt statusu [#s]: Rozkaz: 0; Suma kontrolna: podana 9F, obliczona 9F: zgodna"}},
        // The probe's identification batch carries 0#e 89 and 0^ 91.
        {"cancel",
         Direction::ToPrinter,
         "\x1BP0#e89\x1B\\",
         {"Przerwanie transakcji [#e]: Parametr: 0; Suma kontrolna: podana 89, obliczona 89: zgodna"}},
        {"daily report",
         Direction::ToPrinter,
         "\x1BP2;0;0;1#r96\x1B\\",
         {"Raport dobowy [#r]: Numer: 2; Rok: 0; Miesiąc: 0; Dzień: 1; Suma kontrolna: podana 96, obliczona "
          "96: "
          "zgodna"}},
        {"periodic report",
         Direction::ToPrinter,
         CheckedFrame("09;05;01;09;05;31;0#o"),
         {"Raport okresowy [#o]: Od: rok: 09; Od: miesiąc: 05; Od: dzień: 01; Do: rok: 09; Do: miesiąc: 05; "
          "Do: "
          "dzień: 31; Rodzaj: 0; " +
          sumOk("09;05;01;09;05;31;0#o")}},
        {"goods query by name",
         Direction::ToPrinter,
         CheckedFrame("1#bMleko\rA/"),
         {"Zapytanie o bazę towarową [#b]: Tryb: 1; Nazwa: \"Mleko\"; Stawka PTU: A; Strona kodowa: ASCII "
          "(bez "
          "polskich liter); " +
          sumOk("1#bMleko\rA/")}},
        {"goods query",
         Direction::ToPrinter,
         CheckedFrame("0#b"),
         {"Zapytanie o bazę towarową [#b]: Tryb: 0; " + sumOk("0#b")}},
        {"goods print",
         Direction::ToPrinter,
         CheckedFrame("2&c"),
         {"Wydruk bazy towarowej [&c]: Numer: 2; " + sumOk("2&c")}},
        {"receipt start",
         Direction::ToPrinter,
         CheckedFrame("0$h"),
         {"Początek paragonu [$h]: Numer: 0; " + sumOk("0$h")}},
        {"receipt line",
         Direction::ToPrinter,
         CheckedFrame("1$lTowar testowy 1gr\r1\rA/0.01/0.01/"),
         {"Linia paragonu [$l]: Numer: 1; Nazwa: \"Towar testowy 1gr\"; Strona kodowa: ASCII (bez polskich "
          "liter); "
          "Ilość: 1; Stawka PTU: A; Cena: 0.01; Brutto: 0.01; Ilość × cena: zgodna z brutto; " +
          sumOk("1$lTowar testowy 1gr\r1\rA/0.01/0.01/")}},
        {"receipt line, Mazovia name, wrong gross",
         Direction::ToPrinter,
         CheckedFrame(line2),
         {"Linia paragonu [$l]: Numer: 1; Drugi numer: 2; Nazwa: \"CHLEB łą\"; Strona kodowa: Mazovia; "
          "Ilość: 2; "
          "Stawka PTU: B; Cena: 1.50; Brutto: 3.10; Dodatkowa kwota: 5; Ilość × cena: niezgodna z brutto: "
          "3.00; " +
          sumOk(line2)}},
        {"receipt end",
         Direction::ToPrinter,
         CheckedFrame("1;0;3;0$e666\rStopka 1\rStopka 2\rStopka 3\r0.01/0.01/"),
         {"Zakończenie paragonu [$e]: Numer: 1; Parametr 2: 0; Liczba linii stopki: 3; Parametr 4: 0; Kod: "
          "\"666\"; "
          "Stopka 1: \"Stopka 1\"; Stopka 2: \"Stopka 2\"; Stopka 3: \"Stopka 3\"; Kwota 1: 0.01; Kwota 2: "
          "0.01; "
          "Strona kodowa: ASCII (bez polskich liter); " +
          sumOk("1;0;3;0$e666\rStopka 1\rStopka 2\rStopka 3\r0.01/0.01/")}},
        {"NIP",
         Direction::ToPrinter,
         CheckedFrame("0$fNIP 5260001246\xFF"),
         {"Programowanie NIP [$f]: Pierwszy znak: 0; NIP: \"5260001246\"; Znak końca 0xFF: jest; " +
          sumOk("0$fNIP 5260001246\xFF")}},
        {"header",
         Direction::ToPrinter,
         CheckedFrame(header),
         {"Programowanie nagłówka [$f]: Parametr: 0; Linia 1: \"     FIRMA\" (podwójna szerokość); Linia 2: "
          "\"" +
          std::string(15, ' ') + "ul. Długa 5\"; Strona kodowa: Mazovia; Znak końca 0xFF: jest; " +
          sumOk(header)}},
        {"header sent in CP1250",
         Direction::ToPrinter,
         CheckedFrame("0$fZ\xB3y\r\xFF"),
         {"Programowanie nagłówka [$f]: Parametr: 0; Linia 1: \"Z[xB3]y\"; Strona kodowa: CP1250 (nie "
          "Mazovia: "
          "drukarka wydrukuje inne znaki); Znak końca 0xFF: jest; " +
          sumOk("0$fZ\xB3y\r\xFF")}},
        {"VAT rates, new form",
         Direction::ToPrinter,
         CheckedFrame("7$p23.00/8.00/5.00/0.00/100/101/101/"),
         {"Programowanie stawek PTU [$p]: Parametr: 7; Forma: nowa (100 zwolniona, 101 nieaktywna); Stawka "
          "A: 23.00 "
          "%; Stawka B: 8.00 %; Stawka C: 5.00 %; Stawka D: 0.00 %; Stawka E: zwolniona (zw); Stawka F: "
          "nieaktywna; Stawka G: nieaktywna; " +
          sumOk("7$p23.00/8.00/5.00/0.00/100/101/101/")}},
        {"VAT rates, old form",
         Direction::ToPrinter,
         CheckedFrame("7;0;0;0;0;2;1;1$p23.00/8.00/5.00/0.00/0.00/0.00/0.00/"),
         {"Programowanie stawek PTU [$p]: Parametr: 7; Flaga A: 0; Flaga B: 0; Flaga C: 0; Flaga D: 0; Flaga "
          "E: 2; "
          "Flaga F: 1; Flaga G: 1; Forma: stara (flagi przed $p); Stawka A: 23.00 %; Stawka B: 8.00 %; "
          "Stawka C: "
          "5.00 %; Stawka D: 0.00 %; Stawka E: zwolniona (zw); Stawka F: nieaktywna; Stawka G: nieaktywna; " +
          sumOk("7;0;0;0;0;2;1;1$p23.00/8.00/5.00/0.00/0.00/0.00/0.00/")}},
        {"set clock",
         Direction::ToPrinter,
         CheckedFrame("9;5;1;14;3;0$c"),
         {"Ustawienie zegara [$c]: Rok: 9; Miesiąc: 5; Dzień: 1; Godzina: 14; Minuta: 3; Sekunda: 0; " +
          sumOk("9;5;1;14;3;0$c")}},
        {"set clock, month 13",
         Direction::ToPrinter,
         CheckedFrame("9;13;1;14;3;0$c"),
         {"Ustawienie zegara [$c]: Rok: 9; Miesiąc: 13; Dzień: 1; Godzina: 14; Minuta: 3; Sekunda: 0; Uwaga: "
          "wartość 13 poza zakresem; " +
          sumOk("9;13;1;14;3;0$c")}},
        {"LUMINA query",
         Direction::ToPrinter,
         "\x1BP0^91\x1B\\",
         {"Zapytanie drukarki LUMINA [^]: Parametr: 0; Suma kontrolna: podana 91, obliczona 91: zgodna"}},
        {"wrong checksum",
         Direction::ToPrinter,
         "\x1BP2;0;0;1#r97\x1B\\",
         {"Raport dobowy [#r]: Numer: 2; Rok: 0; Miesiąc: 0; Dzień: 1; Suma kontrolna: podana 97, obliczona "
          "96: "
          "błędna"}},
        {"missing checksum",
         Direction::ToPrinter,
         PlainFrame("2;0;0;1#r"),
         {"Raport dobowy [#r]: Numer: 2; Rok: 0; Miesiąc: 0; Dzień: 1; Suma kontrolna: brak, oczekiwana 96"}},
        {"wrong parameter count",
         Direction::ToPrinter,
         CheckedFrame("1;09;05#r"),
         {"Raport dobowy [#r]: Numer: 1; Rok: 09; Miesiąc: 05; Uwaga: liczba parametrów 3, oczekiwana 4; " +
          sumOk("1;09;05#r")}},
        {"unknown command",
         Direction::ToPrinter,
         CheckedFrame("0#q"),
         {"Nieznany rozkaz: Treść: \"0#q9D\"; Suma kontrolna: ostatnie znaki 9D, obliczona 9D"}},
        {"one-byte queries and signals",
         Direction::ToPrinter,
         "\x05\x10\x07\x18",
         {"Zapytanie o status ENQ", "Zapytanie o status DLE", "Sygnał dźwiękowy BEL", "Anulowanie CAN"}},
        {"journal query",
         Direction::ToPrinter,
         "\x1A\x1BS",
         {"Zapytanie kopii elektronicznej SUB", "Zapytanie kopii elektronicznej ESC S"}},
        {"wake-up",
         Direction::ToPrinter,
         "\n\x05",
         {"Bajty spoza ramki: Liczba bajtów: 1; Treść: \"[x0A]\"", "Zapytanie o status ENQ"}},
    };
}

std::vector<Case> answerCases()
{
    // Only five totals precede the amount 16.00, and the decoder fills the list up to seven with
    // 0.00. Rates 100.00 and 101.00 come out as zw and -1, and the year 24 as 2024. Lists end each
    // entry with a semicolon, hence the doubled one before the next field.
    const std::string status = "1#X0;1;0;3;2;0;24;5;17;23.00/8.00/5.00/0.00/100.00/101.00/101.00/7;"
                               "12.00/3.00/1.00/0.00/0.00/16.00/ABC12345678";
    // A status byte with no query before it is ambiguous, so 0x6C is explained both as ENQ and as
    // DLE. The copy device answers in plain text lines closed by 0x1A, without ESC P. Error 24 has
    // a text of several lines, joined by spaces in the summary, while 15 has no entry and says so.
    return {
        {"clock",
         Direction::FromPrinter,
         PlainFrame("1#C24;5;17;14;30;7"),
         {"Zegar drukarki [#C]: Przedrostek: 1; Rok: 24; Miesiąc: 5; Dzień: 17; Godzina: 14; Minuta: 30; "
          "Sekunda: 7; "
          "Odczyt narzędzia: 2024-05-17 14:30"}},
        {"identification",
         Direction::FromPrinter,
         PlainFrame("1#RKORVEL KAPTOR/1.23"),
         {"Identyfikacja drukarki [#R]: Przedrostek: 1; Model: KORVEL KAPTOR; Wersja oprogramowania: 1.23; "
          "Kod "
          "modelu: 1; Wariant: 0"}},
        {"identification with variant",
         Direction::FromPrinter,
         PlainFrame("3#RKORVEL QX-7/2.00"),
         {"Identyfikacja drukarki [#R]: Przedrostek: 3; Model: KORVEL QX-7; Wersja oprogramowania: 2.00; Kod "
          "modelu: 4; Wariant: 3"}},
        {"status record",
         Direction::FromPrinter,
         PlainFrame(status),
         {"Status drukarki [#X]: Przedrostek: 1; N1 (selektor 0): 0; N2, tryb (selektor 1): 1 (fiskalny); N3 "
          "(selektor 2): 0; N4 (selektor 3): 3; N5: 2; N6 (selektor 4): 0; Data (selektor 5): 2024-05-17; "
          "Stawki "
          "PTU (selektor 6): 23.00;8.00;5.00;0.00;zw;-1;-1;; N7 (selektor 7): 7; Totalizery (selektor 8): "
          "12.00;3.00;1.00;0.00;0.00;0.00;0.00;; Kwota (selektor 9): 16.00; Numer unikatowy (selektor 10): "
          "ABC12345678"}},
        {"error",
         Direction::FromPrinter,
         PlainFrame("1#E2"),
         {"Błąd drukarki [#E]: Przedrostek: 1; Numer błędu: 2; Opis: Błąd bajta kontrolnego."}},
        {"error over lines",
         Direction::FromPrinter,
         PlainFrame("1#E24"),
         {"Błąd drukarki [#E]: Przedrostek: 1; Numer błędu: 24; Opis: Przepełnienie bufora drukarki. "
          "Możliwość "
          "uszkodzenia RS232 w drukarce (układ MAX232) lub komputerze użytkownika."}},
        {"error not in the dictionary",
         Direction::FromPrinter,
         PlainFrame("1#E15"),
         {"Błąd drukarki [#E]: Przedrostek: 1; Numer błędu: 15; Opis: brak w słowniku błędów"}},
        {"LUMINA",
         Direction::FromPrinter,
         PlainFrame("1^LUMINA LX-100;WERSJA 3.02;NR ABC"),
         {"Identyfikacja drukarki LUMINA [^]: Przedrostek: 1; Model: LUMINA LX-100; Pole 2: WERSJA 3.02; "
          "Pole 3: NR "
          "ABC"}},
        {"unknown answer",
         Direction::FromPrinter,
         PlainFrame("1#Zfoo"),
         {"Ramka odpowiedzi: Treść: \"1#Zfoo\""}},
        {"copy device",
         Direction::FromPrinter,
         "KOPIA ELEKTRONICZNA KE-1\r\nNUMER_UNIKATOWY=ABC123\r\nWERSJA=1.05\r\n\x1A",
         {"Odpowiedź kopii elektronicznej: Urządzenie: KOPIA ELEKTRONICZNA KE-1; NUMER_UNIKATOWY: ABC123; "
          "WERSJA: "
          "1.05"}},
        {"noise before a status byte",
         Direction::FromPrinter,
         "\x06\x6C",
         {"Bajty spoza ramki: Liczba bajtów: 1; Treść: \"[x06]\"",
          "Bajt statusu (ENQ lub DLE): Wartość: 0x6C; ENQ bit 8: Tryb fiskalny.; ENQ bit 4: Ostatni rozkaz "
          "ziterpretowany poprawnie.; ENQ bit 2: Drukarka nie jest w stanie transakcji.; ENQ bit 1: Błąd w "
          "interpretacji ostatniej transakcji.; DLE bity 4 i 1: Drukarka jest w stanie ON-LINE.; DLE bit 2: "
          "Papier "
          "założony."}},
    };
}

// A mismatch does not stop the caller's loop, so one run shows every failing case, each named by
// its label.
void expectDecodes(const Case& c)
{
    EXPECT_EQ(summaries(c.direction, c.bytes), c.lines) << c.what;
}

// Every byte in exactly one record, in order, offsets without gaps.
void expectAccounted(const std::vector<Record>& records, const std::string& bytes, const char* what)
{
    std::string joined;
    // The offset the next record must have, which is the sum of the lengths so far. With records
    // of 3 and 5 bytes the third has to start at 8; a gap or an overlap shows at once.
    std::uint64_t next = 0;
    for (const Record& r : records) {
        EXPECT_EQ(r.offset, next) << what;
        next += r.bytes.size();
        joined += r.bytes;
    }
    // Offsets alone would miss bytes lost after the last record or changed inside one, so the
    // joined content is compared as well.
    EXPECT_EQ(joined, bytes) << what;
}

} // namespace

TEST(Decoder, EveryRequestDecodes)
{
    // Each case is decoded by its own call, so a query in one case cannot affect how the next is
    // read.
    for (const Case& c : requestCases())
        expectDecodes(c);
}

TEST(Decoder, EveryAnswerDecodes)
{
    for (const Case& c : answerCases())
        expectDecodes(c);
}

TEST(Decoder, StatusByteReadAsTheAnswerToItsQuery)
{
    // One decoder has to see both directions, since it is the earlier query that settles what a
    // status byte means.
    Decoder d(kDictionaries);
    std::vector<Record> out;
    d.feed(Direction::ToPrinter, "\x05", out);
    d.feed(Direction::ToPrinter, "\x10", out);
    // Both queries are still open when the two answers arrive in a single read. They are matched
    // in the order asked: 0x60 to ENQ, 0x76 to DLE.
    d.feed(Direction::FromPrinter, "\x60\x76", out);
    ASSERT_EQ(out.size(), 4u);
    // In 0x60 the four low bits are clear, so each text is the one for a cleared bit.
    EXPECT_EQ(
        korvel::decode::RecordSummary(out[2]),
        "Status ENQ: Wartość: 0x60; bit 8: Tryb szkoleniowy.; bit 4: Bład w interpretacji ostatniego "
        "rozkazu.; bit 2: Drukarka nie jest w stanie transakcji.; bit 1: Błąd w interpretacji ostatniej "
        "transakcji.");
    // 0x76 has the bit worth 4 set and the one worth 1 clear, which means on-line; the bit worth 2
    // is set, which means no paper.
    EXPECT_EQ(korvel::decode::RecordSummary(out[3]),
              "Status DLE: Wartość: 0x76; bity 4 i 1: Drukarka jest w stanie ON-LINE.; bit 2: Brak papieru.");
}

TEST(Decoder, NoiseBetweenFramesIsKeptAndTheDecoderResynchronises)
{
    // The first ESC is followed by another ESC instead of P, so it joins the stray "xx". The frame
    // "12;" is broken off by the next ESC P. The explicit length of 2 is needed because the
    // literal begins with a zero byte. The last frame has no ending.
    const std::string bytes = "xx\x1B" + std::string("\x1BP12;") + "\x1BP0#c\x1B\\" + "\x1B" + "Q" +
                              PlainFrame("#v") + std::string("\x00\xFF", 2) + "\x1BP0#s";
    const auto records = korvel::decode::DecodeBytes(Direction::ToPrinter, bytes, kDictionaries);
    std::vector<std::string> lines;
    for (const Record& r : records)
        lines.push_back(korvel::decode::RecordSummary(r));
    // The lengths 3, 5, 7, 2, 6, 2 and 5 add up to the 30 bytes of input. The unfinished frame at
    // the end is reported too, so decoding a whole buffer leaves nothing held back.
    const std::vector<std::string> expected = {
        "Bajty spoza ramki: Liczba bajtów: 3; Treść: \"xx[x1B]\"",
        "Ramka bez zakończenia ESC \\: Liczba bajtów: 5; Treść: \"[x1B]P12;\"",
        "Odczyt zegara [#c]: Parametr: 0; " + kNoSum,
        "Bajty spoza ramki: Liczba bajtów: 2; Treść: \"[x1B]Q\"",
        "Identyfikacja drukarki [#v]: " + kNoSum,
        "Bajty spoza ramki: Liczba bajtów: 2; Treść: \"[x00][xFF]\"",
        "Ramka bez zakończenia ESC \\: Liczba bajtów: 5; Treść: \"[x1B]P0#s\"",
    };
    EXPECT_EQ(lines, expected);
    expectAccounted(records, bytes, "noise");

    // A frame that never ends is given up at the payload limit; what follows decodes.
    const std::string endless =
        "\x1BP" + std::string(korvel::decode::kMaxFramePayload + 10, 'a') + PlainFrame("#v");
    const auto cut = korvel::decode::DecodeBytes(Direction::ToPrinter, endless, kDictionaries);
    // The number of records made from the overlong part is left open. What counts is that the
    // first is unframed and that the last is the intact #v frame behind it.
    ASSERT_GE(cut.size(), 2u);
    EXPECT_EQ(cut.front().kind, RecordKind::Unframed);
    EXPECT_EQ(cut.back().command, "#v");
    // Giving up a frame must not drop its bytes: the opening ESC P and the surplus ten characters
    // have to turn up in some record.
    expectAccounted(cut, endless, "endless frame");
}

TEST(Decoder, FramesSplitOverReadsDecodeTheSame)
{
    for (const auto& cases : {requestCases(), answerCases()}) {
        // Index 0 collects the bytes sent to the printer, index 1 those coming from it.
        std::string all[2];
        for (const Case& c : cases)
            all[c.direction == Direction::ToPrinter ? 0 : 1] += c.bytes + "\x01";
        // Each table holds cases of one direction, so one of the two strings stays empty and is
        // skipped.
        for (int side = 0; side < 2; ++side) {
            const Direction d = side == 0 ? Direction::ToPrinter : Direction::FromPrinter;
            const std::string& bytes = all[side];
            if (bytes.empty())
                continue;
            // Decoding in one piece is the reference for the split runs below, and is first
            // checked for lost bytes itself.
            const auto whole = korvel::decode::DecodeBytes(d, bytes, kDictionaries);
            expectAccounted(whole, bytes, "whole");
            // Step 1 cuts between ESC and P and between ESC and the backslash at every frame; the
            // other steps move the cuts to different places. The explicit type keeps the index
            // arithmetic unsigned throughout.
            for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
                // A fresh decoder for each step, so that neither held bytes nor open queries carry
                // over from the previous one.
                Decoder decoder(kDictionaries);
                std::vector<Record> parts;
                // The last piece may be shorter than the step, as substr stops at the end of the
                // data.
                for (std::size_t at = 0; at < bytes.size(); at += step)
                    decoder.feed(d, std::string_view(bytes).substr(at, step), parts);
                // Releases what is still held at the end of the stream; without it the last stray
                // byte could be missing from the comparison.
                decoder.finish(parts);
                // Equal counts make the indexing below valid. They also show that a run of stray
                // bytes cut by a read is still one record.
                ASSERT_EQ(parts.size(), whole.size()) << step;
                for (std::size_t i = 0; i < parts.size(); ++i)
                    EXPECT_EQ(korvel::decode::RecordSummary(parts[i]),
                              korvel::decode::RecordSummary(whole[i]));
            }
        }
    }
}

TEST(Decoder, FlushingTheUnframedBytesLeavesABegunFrame)
{
    Decoder d(kDictionaries);
    std::vector<Record> out;
    // The ESC could still open a frame, so the decoder cannot settle it until more bytes come or
    // it is told to let go.
    d.feed(Direction::FromPrinter, "aB\x1B", out);
    d.flushUnframed(Direction::FromPrinter, out);
    ASSERT_EQ(out.size(), 2u); // "a" reads as a status byte, then "B" and the lone ESC
    EXPECT_EQ(out[0].kind, RecordKind::StatusByte);
    EXPECT_EQ(out[1].bytes, "B\x1B");
    // The same decoder goes on; only the results are cleared, so the counts below cover the second
    // part alone.
    out.clear();
    d.feed(Direction::FromPrinter, "\x1BP1#C24;5", out);
    d.flushUnframed(Direction::FromPrinter, out);
    // After ESC P the bytes belong to a frame, and a flush must leave them held, or the rest of
    // the answer would arrive without its beginning.
    EXPECT_TRUE(out.empty());
    d.feed(Direction::FromPrinter, ";17;14;30;7\x1B\\", out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].command, "#C");
    // Nothing remains held once the frame is complete, neither from the flush nor from the two
    // halves.
    EXPECT_EQ(d.pending(Direction::FromPrinter), 0u);
}

TEST(Decoder, DetailListsOneFieldPerLine)
{
    const auto records =
        korvel::decode::DecodeBytes(Direction::FromPrinter, PlainFrame("1#E1"), kDictionaries);
    ASSERT_EQ(records.size(), 1u);
    // Error 1 has a text of several lines. The first follows "Opis: " and the others become
    // entries of their own, indented by two spaces, so here three fields give five entries.
    const std::vector<std::string> expected = {
        "Przedrostek: 1", "Numer błędu: 1", "Opis: Nie zainicjalizowany zegar RTC.",
        "  Ustawić zegar z menu serwisowego lub", "  przesłać z aplikacji"};
    EXPECT_EQ(korvel::decode::RecordDetail(records[0]), expected);
    // Without the dictionaries the number stands alone.
    const auto bare = korvel::decode::DecodeBytes(Direction::FromPrinter, PlainFrame("1#E1"), {});
    // The description is left out altogether, unlike error 15 above, where a dictionary is present
    // but has no entry for the number.
    EXPECT_EQ(korvel::decode::RecordSummary(bare[0]), "Błąd drukarki [#E]: Przedrostek: 1; Numer błędu: 1");
}
