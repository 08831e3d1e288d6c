#pragma once
// The printer's error numbers and their Polish descriptions (UTF-8). A '\n' in
// a description is a line break.

#include <string>

// The description of an error number; empty for numbers the printer does not use.
std::string PrinterErrorText(unsigned int number);
