#pragma once
// A small template language for the service documents: an HTML file with
// {{name}} fields, {{#name}}...{{/name}} sections (repeated for each row of a
// list, shown once for a set flag or a non-empty text) and their inverse
// {{^name}}...{{/name}} (shown for an empty list, a cleared flag, an empty or
// missing text); {{! ...}} is a comment. A field is always written as text:
// every '<', '>', '&', '"' and '\'' of a value becomes its entity, so a value
// from the printer or the user can never add markup. There is no form that
// writes a value unescaped. Names are looked up from the innermost row out.

#include <map>
#include <string>
#include <vector>

namespace korvel::protocol {

struct TemplateFields {
    std::map<std::string, std::string> text;
    std::map<std::string, bool> flags;
    std::map<std::string, std::vector<TemplateFields>> lists;
};

// The value as HTML text.
std::string EscapeHtml(const std::string& value);

// Fills `source` from `fields`. False with a Polish `error` (naming the
// field and the line) for an unclosed or mismatched section or an unclosed
// "{{"; `out` is then empty.
bool FillTemplate(const std::string& source, const TemplateFields& fields, std::string& out,
                  std::string& error);

} // namespace korvel::protocol
