#pragma once
// The main window's entity fields as a field map: eight header lines, their
// large-print and centre boxes ("1"/"0", as the window's Form gives them),
// NIP and the seven VAT rates.

#include <string>
#include <vector>

#include "FieldMap.h"

namespace korvel::test {

inline std::vector<std::string> entityFieldNames()
{
    std::vector<std::string> names;
    for (int n = 1; n <= 8; ++n) {
        names.push_back("Line" + std::to_string(n));
        names.push_back("BLine" + std::to_string(n));
        names.push_back("CLine" + std::to_string(n));
    }
    names.push_back("ENIP");
    for (char c = 'A'; c <= 'G'; ++c)
        names.push_back(std::string("E_Vat") + c);
    return names;
}

// A field map of the entity fields: texts empty, boxes unchecked.
inline FieldMap entityFields()
{
    FieldMap f(entityFieldNames());
    for (int n = 1; n <= 8; ++n) {
        f.setFieldText("BLine" + std::to_string(n), "0");
        f.setFieldText("CLine" + std::to_string(n), "0");
    }
    return f;
}

} // namespace korvel::test
