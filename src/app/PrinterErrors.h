#pragma once
// The printer's error numbers and their Polish descriptions (UTF-8). A '\n' in
// a description is a line break.

#include <string>
#include <vector>

// The description of an error number; empty for numbers the printer does not use.
std::string PrinterErrorText(unsigned int number);

// What the error dictionary shows for a typed text: the text read as an
// integer (leading spaces, optional sign, digits up to the first other
// character; no digits is 0), its description split into lines.
std::vector<std::string> ErrorDescriptionLines(const std::string& typed);
