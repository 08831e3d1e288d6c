/*
 * Maps the printer's error numbers to Polish descriptions and prepares them for display. A
 * constant table holds the pairs, one function looks a number up in it, and the other takes typed
 * text, turns it into a number, goes through the same lookup and cuts the description at its line
 * breaks. Nothing is stored between calls, and an unknown number comes out as an empty text or an
 * empty list instead of an error.
 */
#include "app/PrinterErrors.h"

#include <cstdint>
#include <string_view>

#include "link/Ibuffer.h"

namespace {

// One row of the table. The text must not be null, because the lookup builds a std::string
// straight from it, and must not be empty, because callers take an empty result to mean that the
// number is unknown.
struct ErrorEntry {
    unsigned int number;
    const char* text;
};

// The printer's own numbering; the gaps (15, 52-82, 87-89, 97) are numbers it
// never reports.
constexpr ErrorEntry kErrors[] = {
    {0, "Nie rozpoznany rozkaz"},
    {1, "Nie zainicjalizowany zegar RTC.\nUstawić zegar z menu serwisowego lub\nprzesłać z aplikacji"},
    {2, "Błąd bajta kontrolnego."},
    {3, "Zła ilość parametrów."},
    {4, "Błąd danych."},
    {5, "Błąd wykonania (zapisu) do zegara RTC\nlub błąd odczytu zegara RTC"},
    {6, "Błąd odczytu totalizerów\nbłąd operacji z pamięcią fiskalną."},
    {7, "Data wcześniejsza od daty ostatniego\nzapisu w pamięci fiskalnej"},
    {8, "Błąd operacji - niezerowe totalizery"},
    {9, "Błąd operacji I/O (np. nieusunięta zwora serwisowa)"},
    {10, "Próba niedozwolonego ustawienia zegara\nw trybie fiskalnym więcej niż o jedną godzinę,\ndrugi raz "
         "od ostatniego raportu dobowego."},
    {11, "Zła ilość wartości PTU, błąd liczby."},
    {12, "Błędny nagłówek (np. Za długi \nlub zawierający niedozwolone znaki."},
    {13, "Próba fiskalizacji zafiskalizowanego urządzenia."},
    {14, "Błędny format NIP przy próbie fiskalizacji."},
    {16, "Błędna nazwa (pusta lub za długa)."},
    {17, "Błędne oznaczenie ilości (puste lub za długie)."},
    {18, "Błędne oznaczenie stawki PTU (lub brak),\ntakże próba sprzedaży w stawce nieaktywnej."},
    {19, "Błąd wartości CENA (syntaktyka,zakres lub brak)."},
    {20,
     "Błąd wartości BRUTTO lub\nRABAT (syntaktyka, zakres lub brak),\nBłąd niespełnienia warunku.\nilość x "
     "cena = brutto przy rabacie kwotowym\nuwzględnienie rabatu nie może\nprowadzić do ujemnego wyniku."},
    {21, "Sekwencja odebrana przez drukarkę\nprzy wyłączonym trybie transakcji."},
    {22, "Błąd operacji STORNO"},
    {23, "Błędna liczba rekordów (linii) paragonu."},
    {24, "Przepełnienie bufora drukarki.\nMożliwość uszkodzenia RS232 w drukarce (układ MAX232)\nlub "
         "komputerze użytkownika."},
    {25, "Błędny kod terminalu/ kasjera (zła długość lub format),\nlub błędna treść dodatkowych linii."},
    {26, "Błąd kwoty WPŁATA"},
    {27, "Błędna suma całkowita TOTAL\nlub błędna kwota RABAT."},
    {28, "Przepełnienie totalizera (maks. 2 684 354.55 dla jednej grupy podatkowej)"},
    {29, "Żądanie zakończenia (pozytywnego !) trybu transakcji,\nw momencie kiedy nie został on jeszcze "
         "włączony"},
    {30, "Błąd kwoty WPŁATA (syntaktyka)"},
    {31, "Nadmiar dodawania (przekroczenie zakresu gotówki w kasie)/n(sekwencja LBDECCSH)"},
    {32, "Wartość po odjęciu staje się ujemna\n(przyjmuje się wówczas stan zerowy kasy !)"},
    {33, "Błąd napisu <zmiana> lub <kasjer>\nlub <numer> lub <kaucja> \n(np. za długi lub zawierający błędne "
         "znaki)"},
    {34, "Błąd jednej z kwot lub pozostałych napisów."},
    {35, "Zerowy stan totalizerów"},
    {36, "Już istnieje zapis o tej dacie"},
    {37, "Operacja przerwana z klawiatury\n(przed rozpoczęciem drukowania)"},
    {38, "Błąd nazwy Aplikacja użytkownika."},
    {39, "Błąd oznaczenia PTU"},
    {40, "Blokada sekwencji z uwagi na\nbłąd w module fiskalnym lub jego przepełnienie."},
    {41, "Blokada trybu fiskalnego."},
    {42, "Błąd napisu <numer_kasjera>"},
    {43, "Błąd napisu <numer_par>"},
    {44, "Błąd napisu <kontrahent>"},
    {45, "Błąd napisu <terminal>"},
    {46, "Błąd napisu <nazwa_karty>"},
    {47, "Błąd napisu <numer_karty>"},
    {48, "Błąd napisu <data_m>"},
    {49, "Błąd napisu <data_r>"},
    {50, "Błąd napisu <kod_autoryz>"},
    {51, "Błąd wartości <kwota>"},
    {83, "Nieokreślone stawki PTU.\nBłąd może wystąpić z zasady tylko w\ntrybie niefiskalnym gdy stawki są "
         "ustawione w trybie FSK\nlub w przypadku złej fiskalizacji urządzenia."},
    {84, "Przekroczenie dopuszczalnej\nilości zmian stawek PTU (=30)"},
    {85, "Zapełnienie bazy towarowej.\nBłąd ten może wystąpić w przypadku\npróby sprzedaży nowego towaru."},
    {86, "Sygnalizacja zapełnienia bufora pamięci podręcznej.\nBlokada możliwości sprzedaży.\nNależy wykonać "
         "Raport Dobowy."},
    {90, "Operacja tylko z kaucjami\n– nie można wysyłać towarów.\nAktualnie realizowany jest wydruk obsługi "
         "opakowań\nkaucjonowanych\n(niefiskalny)–w tym trybie niedozwolona jest sprzedaż towarów."},
    {91, "Była wysłana forma płatności\nnie można wysyłać towarów.\nUżytkownik zadeklarował formy\npłatności "
         "– paragon można tylko\nzakończyć, nie można kontynuować sprzedaży!"},
    {92, "Przepełnienie bazy towarowej.\nKonieczność interwencji serwisu."},
    {93, "Błąd anulowania formy płatności."},
    {94, "Przekroczenie maksymalnej kwoty sprzedaży."},
    {95, "Drukarka w trybie transakcji – operacja niedozwolona"},
    {96, "Przekroczony limit czasu na wydruk paragonu (20 minut).\nParagon anulowany przez drukarkę "
         "automatycznie."},
    {98, "Blokada sprzedaży z powodu założenia zwory serwisowej\nKonieczność interwencji serwisu."},
    {99, "Sekwencja niedozwolona w trybie „Tylko do odczytu” lub\n2) wysłano POWTÓRNIE sekwencję rozpoczęcia "
         "transakcji lub\n3) nieprawidłowa składnia sekwencji lub\n4) rozkaz nierozpoznany"},
};

} // namespace

// Returns a fresh std::string, so the caller can keep or change it without touching the table.
std::string PrinterErrorText(unsigned int number)
{
    // A linear scan compares the stored number and not the position, since the gaps make the two
    // differ: number 16 sits in the sixteenth row, at index 15. Rows may therefore stand in any
    // order, but if a number were entered twice only the first row would be found.
    for (const ErrorEntry& e : kErrors) {
        if (e.number == number)
            return e.text;
    }
    // Reached for the gaps and for everything above the last row: 52 or 100 matches no row and
    // gives an empty string.
    return {};
}

// Typing "12abc" reads as 12 and gives two lines, since that description has one break. Empty
// input is not a special case: it reads as 0, which is a real entry, so the result is the single
// line "Nie rozpoznany rozkaz" and not an empty list.
std::vector<std::string> ErrorDescriptionLines(const std::string& typed)
{
    // The conversion below goes through an unsigned 64-bit value before it is narrowed, which
    // keeps the wrap well defined: "-1" becomes 4294967295 and finds no row, while "4294967299"
    // becomes 3 and shows that entry.
    iBuffer text(std::string_view{typed});
    // A negative or oversized number keeps its low 32 bits, read as unsigned,
    // so it lands above the table and shows nothing (unless it wraps onto one).
    const auto number = static_cast<unsigned int>(static_cast<std::uint64_t>(text.TakeInt()));
    // An unknown number puts an empty text here, which is how the result ends up without lines.
    iBuffer description(std::string_view{PrinterErrorText(number)});
    std::vector<std::string> lines;
    // NextLine signals the end with a null pointer, so the loop needs no line count. Each line is
    // copied into its own std::string, because the returned list outlives the local buffer.
    while (const char* line = description.NextLine())
        lines.emplace_back(line);
    return lines;
}
