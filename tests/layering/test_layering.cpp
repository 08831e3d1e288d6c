// The rooms of src/, sim/ and tools/ depend one way. The table of allowed
// edges is the one docs/architecture.md shows (every table whose last column
// is "may include"), so the document and the code cannot drift apart: an
// include the table does not allow fails naming its file and line, and so
// does an allowed edge that no include uses any more, a file in no room of
// the table, and a cycle in the table itself.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kRoot{KORVEL_SOURCE_DIR};

struct Table {
    std::map<std::string, std::set<std::string>> allowed; // room -> rooms it may include
    std::vector<std::string> errors;
};

std::vector<std::string> Cells(const std::string& row)
{
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '|') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell.push_back(row[i]);
        }
    }
    return cells;
}

std::vector<std::string> Quoted(const std::string& cell)
{
    std::vector<std::string> names;
    static const std::regex quoted{"`([^`]+)`"};
    for (std::sregex_iterator it{cell.begin(), cell.end(), quoted}, end; it != end; ++it)
        names.push_back((*it)[1].str());
    return names;
}

Table ReadTable(const fs::path& doc)
{
    Table t;
    std::ifstream in{doc};
    if (!in) {
        t.errors.push_back("cannot read " + doc.string());
        return t;
    }
    std::string line;
    int lineNo = 0;
    bool inTable = false;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line[0] != '|') {
            inTable = false;
            continue;
        }
        const auto cells = Cells(line);
        if (cells.size() < 2)
            continue;
        if (cells.back().find("may include") != std::string::npos) {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("|---", 0) == 0)
            continue;
        const auto room = Quoted(cells.front());
        if (room.size() != 1) {
            t.errors.push_back(doc.string() + ":" + std::to_string(lineNo) +
                               ": the first cell names no single room");
            continue;
        }
        auto& allowed = t.allowed[room.front()];
        for (const auto& name : Quoted(cells.back()))
            allowed.insert(name);
    }
    return t;
}

// The room of a file: the longest room of the table its path starts with
// (paths of src/ taken from below src/, the others from the repository).
std::string RoomOf(const Table& t, const fs::path& file)
{
    std::string rel = fs::relative(file, kRoot).generic_string();
    if (rel.rfind("src/", 0) == 0)
        rel.erase(0, 4);
    std::string best;
    for (const auto& [room, allowed] : t.allowed) {
        const bool matches = room.back() == '/' ? rel.rfind(room, 0) == 0 : rel == room;
        if (matches && room.size() > best.size())
            best = room;
    }
    return best;
}

// Where an include resolves: below src/, then beside the file and in each
// folder above it (sim/ includes "lib/..."), then from the repository root.
fs::path Resolve(const fs::path& file, const std::string& include)
{
    if (fs::exists(kRoot / "src" / include))
        return kRoot / "src" / include;
    for (fs::path dir = file.parent_path(); dir.string().size() >= kRoot.string().size();
         dir = dir.parent_path()) {
        if (fs::exists(dir / include))
            return dir / include;
        if (dir == kRoot)
            break;
    }
    return {};
}

struct Edge {
    std::string where; // file:line of the first include of the edge
    int count = 0;
};

TEST(Layering, EveryIncludeFollowsTheTableOfTheArchitectureDocument)
{
    const Table table = ReadTable(kRoot / "docs" / "architecture.md");
    for (const auto& e : table.errors)
        ADD_FAILURE() << e;
    ASSERT_FALSE(table.allowed.empty()) << "docs/architecture.md shows no \"may include\" table";

    std::map<std::pair<std::string, std::string>, Edge> edges;
    static const std::regex includeLine{R"re(^\s*#\s*include\s*"([^"]+)")re"};
    int files = 0;
    for (const char* top : {"src", "sim", "tools"}) {
        for (const auto& entry : fs::recursive_directory_iterator(kRoot / top)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
                continue;
            ++files;
            const std::string rel = fs::relative(entry.path(), kRoot).generic_string();
            const std::string from = RoomOf(table, entry.path());
            if (from.empty()) {
                ADD_FAILURE() << rel << ": in no room of the table in docs/architecture.md";
                continue;
            }
            std::ifstream in{entry.path()};
            std::string line;
            int lineNo = 0;
            while (std::getline(in, line)) {
                ++lineNo;
                std::smatch m;
                if (!std::regex_search(line, m, includeLine))
                    continue;
                const std::string include = m[1].str();
                const fs::path target = Resolve(entry.path(), include);
                if (target.empty()) {
                    // A generated header of the build folder; one with a folder
                    // would be a room the table does not know.
                    if (include.find('/') != std::string::npos)
                        ADD_FAILURE()
                            << rel << ":" << lineNo << ": \"" << include << "\" is no file of the tree";
                    continue;
                }
                const std::string to = RoomOf(table, target);
                if (to == from)
                    continue;
                auto& edge = edges[{from, to}];
                if (edge.count++ == 0)
                    edge.where = rel + ":" + std::to_string(lineNo);
                const auto allowed = table.allowed.find(from);
                if (to.empty() || allowed->second.count(to) == 0)
                    ADD_FAILURE() << rel << ":" << lineNo << ": `" << from << "` includes \"" << include
                                  << "\" of `" << (to.empty() ? "?" : to)
                                  << "`, which docs/architecture.md does not allow";
            }
        }
    }
    EXPECT_GT(files, 100);

    // The table says no more than the code does.
    for (const auto& [room, allowed] : table.allowed) {
        for (const auto& to : allowed) {
            if (edges.count({room, to}) == 0)
                ADD_FAILURE() << "docs/architecture.md allows `" << room << "` -> `" << to
                              << "`, which no include uses";
        }
    }

    // The allowed edges form no cycle.
    std::map<std::string, int> state; // 1 on the path, 2 done
    std::vector<std::string> path;
    std::function<void(const std::string&)> visit = [&](const std::string& room) {
        state[room] = 1;
        path.push_back(room);
        const auto it = table.allowed.find(room);
        if (it != table.allowed.end()) {
            for (const auto& to : it->second) {
                if (state[to] == 1) {
                    std::ostringstream cycle;
                    for (const auto& r : path)
                        cycle << r << " -> ";
                    ADD_FAILURE() << "the table has a cycle: " << cycle.str() << to;
                } else if (state[to] == 0) {
                    visit(to);
                }
            }
        }
        path.pop_back();
        state[room] = 2;
    };
    for (const auto& [room, allowed] : table.allowed) {
        if (state[room] == 0)
            visit(room);
    }

    // The folder graph with counts, for whoever reads the test's output.
    for (const auto& [key, edge] : edges)
        std::cout << key.first << " -> " << key.second << " " << edge.count << " (" << edge.where << ")\n";
}

} // namespace
