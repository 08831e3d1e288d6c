#pragma once
// What the goods database window does with the main printer object, without
// the window. The printer's model decides the use: QX-7LT and RZ410 print
// their whole database or their blocked goods; every other model answers
// queries by name and rate letter, framed by a start command when the window
// opens and an end command when it closes.
//
// The session keeps the printer's port open from Begin to End (other
// operations of the main window may close it meanwhile; the window then sends
// into a closed port, which fails silently). Every send is one exchange on the
// printer object: while another exchange runs (a click during its waits), a
// call sends nothing and returns false, and End leaves the port and the
// window alone. No answer is read: the printer shows or prints the result.

#include <string>

class DrukarkaClass;

namespace korvel {

enum class GoodsMode {
    Query, // start, queries by name and rate letter, end
    Print  // whole database or blocked goods
};

// Model codes as the identification sets them: 6 QX-7LT, 7 RZ410.
GoodsMode GoodsModeFor(int modelCode);

class GoodsSession {
public:
    // Without a printer object every call sends nothing (Begin: query mode;
    // End: true, the window may close).
    explicit GoodsSession(DrukarkaClass* printer = nullptr) : m_printer(printer) {}
    void SetPrinter(DrukarkaClass* printer) { m_printer = printer; }

    // At every show: rate letter 'A', the port opened, the start command for
    // a query-mode printer. Returns the mode the window shows.
    GoodsMode Begin();
    // The rate letter becomes the first character of the rate box's text
    // (UTF-8, taken in CP1250); an empty text leaves it unchanged.
    void SelectVat(const std::string& textUtf8);
    char Letter() const { return m_letter; }
    // The query with a name in UTF-8 (sent in CP1250, Mazovia on the wire)
    // and the selected letter. An empty name is sent as it is.
    bool Query(const std::string& nameUtf8);
    bool PrintWhole() { return print(1); }
    bool PrintBlocked() { return print(2); }
    // The end command for a query-mode printer, then the port closed. False
    // when another exchange runs: nothing is sent or closed, and the window
    // stays open.
    bool End();

    GoodsMode Mode() const;

private:
    bool print(int n);

    DrukarkaClass* m_printer;
    char m_letter = 'A';
};

} // namespace korvel
