#pragma once
// Paints the filled protocol HTML into a PDF. `base` is the template's folder
// (for the pictures and styles it names). False with a Polish reason in `why`.

#include <string>

bool RenderProtocolPdf(const std::string& html, const std::string& base, const std::string& pdf,
                       std::string& why);
