/*
 * Fills a template in one recursive walk over its source text, without building a tree. Literal
 * text is copied, a field is looked up and escaped, and a section first finds its closing tag,
 * then renders the range between once, once per row or not at all. Each list row is pushed on a
 * stack of scopes while its range is rendered. A fault makes every level return false at once, and
 * the output and the tag count are shared by all levels, so the limits hold for the whole
 * document.
 */
#include "history/Template.h"

#include <algorithm>

namespace korvel::protocol {

namespace {

// Nesting deeper than any document needs is refused rather than recursed into.
constexpr int kMaxDepth = 32;
// Sections nested inside sections repeat their rows multiplicatively, and a
// template may be edited by anyone: the tags read and the bytes written are
// bounded, so a hostile template ends with an error instead of hanging.
constexpr std::size_t kMaxTags = 2'000'000;
// 32 shifted left by 20 is 33,554,432 bytes. The size is tested between tags and not on each
// append, so the output can pass it by a little.
constexpr std::size_t kMaxOutput = 32u << 20;

// One tag as found in the source. {{#rows}} at offset 10 gives kind '#', name "rows", begin 10 and
// end 19.
struct Tag {
    char kind = 0; // 0 field, '#', '^', '/', '!'
    std::string name;
    std::size_t begin = 0; // first byte of "{{"
    std::size_t end = 0;   // first byte after "}}"
};

std::string trim(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    const std::size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Counts the newlines before `at`, so the first line is 1. It scans the source from the start,
// which is acceptable because only the reporting of a fault calls it.
int lineOf(const std::string& s, std::size_t at)
{
    return 1 + static_cast<int>(std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

class Filler {
public:
    Filler(const std::string& source, std::string& out, std::string& error)
        : m_src(source), m_out(out), m_error(error)
    {
    }

    // Renders m_src[from, to) with `stack` as the rows in scope; returns false on a fault.
    bool render(std::size_t from, std::size_t to, std::vector<const TemplateFields*>& stack, int depth)
    {
        // The outermost call has depth 0 and each rendered section adds one, so 32 nested sections
        // pass and a 33rd is refused.
        if (depth > kMaxDepth)
            return fail("zbyt głębokie zagnieżdżenie sekcji", from);
        std::size_t at = from;
        while (at < to) {
            if (m_out.size() > kMaxOutput)
                return fail("dokument zbyt duży", at);
            const std::size_t open = m_src.find("{{", at);
            // A "{{" at or past `to` belongs to the enclosing range, for example this section's
            // own closing tag, so the rest of this range is plain text.
            if (open == std::string::npos || open >= to) {
                m_out.append(m_src, at, to - at);
                return true;
            }
            m_out.append(m_src, at, open - at);
            Tag tag;
            if (!readTag(open, to, tag))
                return false;
            if (tag.kind == '!') {
                at = tag.end;
                continue;
            }
            // A matched closing tag is skipped together with its section, so one met here has no
            // opening in this range. With a hidden, {{#a}}{{#b}}{{/a}}{{/b}} ends here at {{/b}}.
            if (tag.kind == '/')
                return fail("zamknięcie sekcji {{/" + tag.name + "}} bez otwarcia", open);
            if (tag.kind == 0) {
                m_out += EscapeHtml(lookupText(stack, tag.name));
                at = tag.end;
                continue;
            }
            std::size_t innerEnd = 0;
            std::size_t after = 0;
            if (!findClose(tag, to, innerEnd, after))
                return false;
            if (!section(tag, innerEnd, stack, depth))
                return false;
            at = after;
        }
        return true;
    }

private:
    bool fail(const std::string& what, std::size_t at)
    {
        // Keeps the first message. The false result lets a caller report and leave in one
        // statement.
        if (m_error.empty())
            m_error = "szablon, wiersz " + std::to_string(lineOf(m_src, at)) + ": " + what;
        return false;
    }

    bool readTag(std::size_t open, std::size_t to, Tag& tag)
    {
        // Counts reads, not tags in the source, because each rendering reads its range again. A
        // list of 100 rows with 5 fields costs 500 reads, on top of the opening tag and the 6 tags
        // read to find the section's end.
        if (++m_tags > kMaxTags)
            return fail("szablon zbyt złożony (zbyt wiele powtórzeń sekcji)", open);
        const std::size_t close = m_src.find("}}", open + 2);
        if (close == std::string::npos || close + 2 > to)
            return fail("niezamknięte \"{{\"", open);
        std::string body = m_src.substr(open + 2, close - open - 2);
        tag.begin = open;
        tag.end = close + 2;
        if (!body.empty() && (body[0] == '#' || body[0] == '^' || body[0] == '/' || body[0] == '!')) {
            tag.kind = body[0];
            body.erase(0, 1);
        }
        tag.name = trim(body);
        // A comment may be empty. Any other tag needs a name left after trimming, so {{# }} is
        // refused.
        if (tag.kind != '!' && tag.name.empty())
            return fail("pusta nazwa pola", open);
        return true;
    }

    // Finds the {{/name}} that closes `tag`, counting sections of the same name inside.
    bool findClose(const Tag& tag, std::size_t to, std::size_t& innerEnd, std::size_t& after)
    {
        // For {{#a}}{{#a}}x{{/a}}y{{/a}} the level runs 1, 2, 1, 0, and the last tag is the match.
        // Sections of other names are not paired here; a fault in them appears only when the inner
        // range is rendered.
        int level = 1;
        std::size_t at = tag.end;
        while (at < to) {
            const std::size_t open = m_src.find("{{", at);
            if (open == std::string::npos || open >= to)
                break;
            Tag inner;
            if (!readTag(open, to, inner))
                return false;
            if ((inner.kind == '#' || inner.kind == '^') && inner.name == tag.name)
                ++level;
            // The order of the conditions matters: the level drops only for a closing tag of this
            // very name.
            if (inner.kind == '/' && inner.name == tag.name && --level == 0) {
                innerEnd = open;
                after = inner.end;
                return true;
            }
            at = inner.end;
        }
        return fail("niezamknięta sekcja {{" + std::string(1, tag.kind) + tag.name + "}}", tag.begin);
    }

    bool section(const Tag& tag, std::size_t innerEnd, std::vector<const TemplateFields*>& stack, int depth)
    {
        const std::vector<TemplateFields>* list = nullptr;
        bool shown = false;
        // The innermost row that knows the name decides, even when its value is empty or false, so
        // a row can hide an outer value. Within one row a list goes before a flag and a flag
        // before a text. A name found nowhere counts as not shown.
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            const TemplateFields& f = **it;
            if (auto l = f.lists.find(tag.name); l != f.lists.end()) {
                list = &l->second;
                shown = !l->second.empty();
                break;
            }
            if (auto b = f.flags.find(tag.name); b != f.flags.end()) {
                shown = b->second;
                break;
            }
            if (auto t = f.text.find(tag.name); t != f.text.end()) {
                shown = !t->second.empty();
                break;
            }
        }
        // An inverse section pushes no row; its fields come from the scopes already on the stack.
        if (tag.kind == '^')
            return shown ? true : render(tag.end, innerEnd, stack, depth + 1);
        if (!shown)
            return true;
        if (!list)
            return render(tag.end, innerEnd, stack, depth + 1);
        for (const TemplateFields& row : *list) {
            // The stack holds pointers into the caller's fields, which must stay unchanged during
            // the walk. The pop comes before the result is checked, so the stack is balanced after
            // a fault too.
            stack.push_back(&row);
            const bool ok = render(tag.end, innerEnd, stack, depth + 1);
            stack.pop_back();
            if (!ok)
                return false;
        }
        return true;
    }

    // Searches texts only. A name that exists just as a flag or a list, or not at all, is written
    // as nothing and is not a fault.
    static std::string lookupText(const std::vector<const TemplateFields*>& stack, const std::string& name)
    {
        for (auto it = stack.rbegin(); it != stack.rend(); ++it)
            if (auto t = (*it)->text.find(name); t != (*it)->text.end())
                return t->second;
        return {};
    }

    const std::string& m_src;
    std::string& m_out;
    std::string& m_error;
    std::size_t m_tags = 0;
};

} // namespace

std::string EscapeHtml(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    // Working byte by byte suits UTF-8: the bytes of a multi-byte character are all 0x80 or above
    // and cannot equal one of the five characters replaced.
    for (const char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool FillTemplate(const std::string& source, const TemplateFields& fields, std::string& out,
                  std::string& error)
{
    // `out` must not be the same string as `source`, which is read by reference during the whole
    // walk.
    out.clear();
    // Must be empty before the walk, because fail() keeps a message that is already there.
    error.clear();
    std::vector<const TemplateFields*> stack{&fields};
    Filler filler(source, out, error);
    if (!filler.render(0, source.size(), stack, 0)) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace korvel::protocol
