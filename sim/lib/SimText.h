#pragma once
// Texts of the virtual printer: what arrives on the wire is Mazovia, what
// goes on the paper roll is UTF-8.

#include <string>
#include <string_view>

namespace korvel::sim {

// Mazovia bytes to UTF-8; bytes outside ASCII and the Polish letters become '?'.
std::string mazoviaToUtf8(std::string_view bytes);
// UTF-8 to Mazovia (the inverse for the Polish letters; others become '?').
std::string utf8ToMazovia(std::string_view text);
// Number of characters (code points) of a UTF-8 text.
int utf8Length(std::string_view text);

} // namespace korvel::sim
