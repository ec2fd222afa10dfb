// Each README's file table against the tree. A file table is a Markdown table whose first column holds
// paths in backticks, relative to the README's folder; its first row tells it from other tables (a path
// has a '/' or a file's extension). The README says what the table covers in one sentence: "Every file
// under src/ and include/ is listed" (or "under this folder"): every source and header file there must
// have a row of its own; "Every folder here is listed": every folder beside the README must. A listed
// path must exist. A README without a file table and without that sentence is skipped. Every README.md
// of the source tree is checked; so is the length of every source file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Readme {
    std::vector<std::pair<int, std::string>> paths;  // line, path as written
    std::vector<std::string> badRows;                 // rows of a file table without a path
    std::vector<std::string> fileRoots;               // covered folders ("." = the README's own)
    bool folders = false;                             // every folder beside the README is listed
    bool covers() const { return folders || !fileRoots.empty(); }
};

bool is_source(const fs::path &p)
{
    static const std::set<std::string> kinds = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".inl", ".inc"};
    return kinds.count(p.extension().string()) != 0;
}

// A path, not a name of something else in backticks (a switch, a function, a script command).
bool looks_like_path(const std::string &s)
{
    static const std::regex chars(R"([A-Za-z0-9_.+\-/]+)");
    static const std::regex named(R"(.*\.(c|cc|cpp|cxx|h|hh|hpp|inl|inc|txt|md|cmake|json|sh|supp|scr|script|png|def|in))");
    if (!std::regex_match(s, chars))
        return false;
    return s.find('/') != std::string::npos || std::regex_match(s, named);
}

// The paths of a first cell that holds nothing but paths in backticks and separators between them
// ("`a.cpp`, `a.h` and `b.h`"); empty for any other cell.
std::vector<std::string> cell_paths(const std::string &cell)
{
    static const std::regex whole(R"(\s*`[^`]+`(\s*(,|;|and)?\s*`[^`]+`)*\s*)");
    static const std::regex tick("`([^`]*)`");
    std::vector<std::string> out;
    if (!std::regex_match(cell, whole))
        return out;
    for (std::sregex_iterator it(cell.begin(), cell.end(), tick), end; it != end; ++it)
        out.push_back((*it)[1]);
    if (!std::all_of(out.begin(), out.end(), looks_like_path))
        out.clear();
    return out;
}

std::string first_cell(const std::string &row)
{
    size_t a = row.find('|');
    size_t b = row.find('|', a + 1);
    return b == std::string::npos ? row.substr(a + 1) : row.substr(a + 1, b - a - 1);
}

Readme parse(const std::string &text)
{
    Readme r;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);

    auto is_row = [&](size_t i) { return i < lines.size() && !lines[i].empty() && lines[i][0] == '|'; };
    for (size_t i = 0; i < lines.size();) {
        if (!is_row(i)) {
            ++i;
            continue;
        }
        size_t end = i;
        while (is_row(end))
            ++end;
        // Header and its rule line, then the body; the first body row tells whether it is a file table.
        bool fileTable = false;
        for (size_t k = i + 2; k < end; ++k) {
            std::vector<std::string> ps = cell_paths(first_cell(lines[k]));
            bool paths = !ps.empty();
            if (k == i + 2)
                fileTable = paths;
            if (!fileTable)
                break;
            if (!paths)
                r.badRows.push_back("line " + std::to_string(k + 1) + ": " + lines[k]);
            else
                for (const std::string &p : ps)
                    r.paths.emplace_back(int(k + 1), p);
        }
        i = end;
    }

    // The covering sentence may wrap over lines.
    std::string flat = text;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    static const std::regex files(R"(every (?:[a-z]+ )*?files? (?:under|in|of) (.+?) (?:is|are) listed)", std::regex::icase);
    static const std::regex folder(R"(([A-Za-z0-9_.+\-/]+)/)");
    for (std::sregex_iterator it(flat.begin(), flat.end(), files), end; it != end; ++it) {
        std::string what = (*it)[1];
        if (what.find("this folder") != std::string::npos)
            r.fileRoots.push_back(".");
        for (std::sregex_iterator f(what.begin(), what.end(), folder); f != end; ++f)
            r.fileRoots.push_back((*f)[1]);
    }
    static const std::regex folders(R"(every (?:top )?folder (?:here )?(?:is|are) listed)", std::regex::icase);
    r.folders = std::regex_search(flat, folders);
    return r;
}

// What is wrong with the README at `readme`; empty when its table and the tree agree.
std::vector<std::string> check(const fs::path &readme, const Readme &r)
{
    std::vector<std::string> faults = r.badRows;
    const fs::path dir = readme.parent_path();
    std::set<std::string> listed;
    for (const auto &[line, p] : r.paths) {
        std::error_code ec;
        if (!fs::exists(dir / p, ec))
            faults.push_back("line " + std::to_string(line) + ": `" + p + "` does not exist");
        std::string n = fs::path(p).lexically_normal().generic_string();
        if (!n.empty() && n.back() == '/')
            n.pop_back();
        listed.insert(n);
    }
    if (!r.paths.empty() && !r.covers())
        faults.push_back("no sentence says which folders the table covers");
    if (r.paths.empty() && r.covers())
        faults.push_back("it says what its table covers but has no file table");

    auto hidden = [](const fs::path &p) { return p.filename().string().rfind('.', 0) == 0; };
    for (const std::string &root : r.fileRoots) {
        std::error_code ec;
        if (!fs::is_directory(dir / root, ec)) {
            faults.push_back("covered folder " + root + "/ does not exist");
            continue;
        }
        for (auto it = fs::recursive_directory_iterator((dir / root).lexically_normal()); it != fs::recursive_directory_iterator(); ++it) {
            if (hidden(it->path())) {
                if (it->is_directory())
                    it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file() || !is_source(it->path()))
                continue;
            std::string rel = it->path().lexically_relative(dir).generic_string();
            if (!listed.count(rel))
                faults.push_back("`" + rel + "` is not listed");
        }
    }
    if (r.folders)
        for (const auto &e : fs::directory_iterator(dir)) {
            std::string name = e.path().filename().string();
            if (e.is_directory() && !hidden(e.path()) && name != "build" && !listed.count(name))
                faults.push_back("`" + name + "/` is not listed");
        }
    std::sort(faults.begin(), faults.end());
    return faults;
}

std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- the checker on small trees ----

struct Case {
    const char *name;
    const char *readme;
    std::vector<std::string> files;   // besides README.md; a trailing '/' makes a folder
    std::vector<std::string> faults;  // expected, sorted
};

const Case kCases[] = {
    {"AgreesWithTree",
     "Every source and header file in src/ is listed.\n\n| file | what |\n|---|---|\n| `src/a.cpp`, `src/a.h` | a |\n"
     "| `CMakeLists.txt` | build |\n",
     {"src/a.cpp", "src/a.h", "src/notes.txt", "CMakeLists.txt", "tools/t.cpp"},
     {}},
    {"MissingAndUnlisted",
     "Every file under `src/` and\n`include/` is listed.\n\n| file | what |\n|---|---|\n| `src/a.cpp` | a |\n"
     "| `src/gone.cpp` | moved away |\n",
     {"src/a.cpp", "src/deep/b.h", "include/x/c.h"},
     {"`include/x/c.h` is not listed", "`src/deep/b.h` is not listed", "line 7: `src/gone.cpp` does not exist"}},
    {"WholeFolder",
     "Every file under this folder is listed.\n\n| file | what |\n|---|---|\n| `a.cpp` | a |\n",
     {"a.cpp", "sub/b.cpp", ".hidden/c.cpp"},
     {"`sub/b.cpp` is not listed"}},
    {"OtherTablesAreNotFileTables",
     "| switch | effect |\n|---|---|\n| `VOK_X` | x |\n| `VOK_Y=FILE.png` | y |\n\n"
     "| command | meaning |\n|---|---|\n| `key K` | k |\n\n"
     "| kept answer | held by |\n|---|---|\n| query index (`src/a.cpp`) | `Suite.Test` |\n",
     {"src/a.cpp"},
     {}},
    {"RowWithoutPath",
     "Every file under src/ is listed.\n\n| file | what |\n|---|---|\n| `src/a.cpp` | a |\n| src/b.cpp | b |\n",
     {"src/a.cpp", "src/b.cpp"},
     {"`src/b.cpp` is not listed", "line 6: | src/b.cpp | b |"}},
    {"TableWithoutCoverage",
     "| file | what |\n|---|---|\n| `src/a.cpp` | a |\n",
     {"src/a.cpp"},
     {"no sentence says which folders the table covers"}},
    {"CoverageWithoutTable",
     "Every file under src/ is listed.\n",
     {"src/a.cpp"},
     {"`src/a.cpp` is not listed", "it says what its table covers but has no file table"}},
    {"CoveredFolderGone",
     "Every file under old/ is listed.\n\n| file | what |\n|---|---|\n| `CMakeLists.txt` | build |\n",
     {"CMakeLists.txt"},
     {"covered folder old/ does not exist"}},
    {"Folders",
     "Every folder here is listed.\n\n| folder | what |\n|---|---|\n| `a/` | a |\n| `b/` | b |\n",
     {"a/", "b/", "c/", "build/", ".git/"},
     {"`c/` is not listed"}},
};

TEST(FileTable, FindsWhatDisagreesWithTheTree)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        fs::path dir = fs::path(testing::TempDir()) / ("docs_tables_" + std::string(c.name));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "README.md") << c.readme;
        for (const std::string &f : c.files) {
            fs::path p = dir / f;
            if (f.back() == '/') {
                fs::create_directories(p);
            } else {
                fs::create_directories(p.parent_path());
                std::ofstream(p) << "x";
            }
        }
        EXPECT_EQ(check(dir / "README.md", parse(c.readme)), c.faults);
        fs::remove_all(dir);
    }
}

// ---- the project's READMEs ----

// A folder the project's own files never live in: hidden ones (.git, .ci, .cache), build trees.
bool outside_sources(const fs::path &p)
{
    std::string name = p.filename().string();
    return name.rfind('.', 0) == 0 || name == "build" || name.rfind("build-", 0) == 0;
}

// Every file of the source tree that `keep` takes, as paths from the project root, sorted.
template <typename Keep>
std::vector<std::string> project_files(Keep keep)
{
    const fs::path root = fs::path(VOK_SOURCE_DIR);
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && outside_sources(it->path())) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && keep(it->path()))
            out.push_back(it->path().lexically_relative(root).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Found anew on each run, so a new README is checked without a line here.
TEST(ProjectReadme, EveryFileTableAgreesWithTheTree)
{
    std::vector<std::string> readmes =
        project_files([](const fs::path &p) { return p.filename() == "README.md"; });
    ASSERT_FALSE(readmes.empty()) << VOK_SOURCE_DIR;
    int checked = 0;
    std::string all;
    for (const std::string &name : readmes) {
        fs::path readme = fs::path(VOK_SOURCE_DIR) / name;
        Readme r = parse(read_file(readme));
        if (r.paths.empty() && r.badRows.empty() && !r.covers())
            continue;  // no file table yet
        ++checked;
        for (const std::string &f : check(readme, r))
            all += "\n  " + name + ": " + f;
    }
    EXPECT_EQ(all, "");
    EXPECT_GT(checked, 0);
}

// Every source file stays short enough to read in one sitting.
TEST(ProjectSource, FilesStayShort)
{
    constexpr int kMaxLines = 900;
    std::string all;
    for (const std::string &name : project_files(is_source)) {
        std::string text = read_file(fs::path(VOK_SOURCE_DIR) / name);
        long lines = std::count(text.begin(), text.end(), '\n');
        if (!text.empty() && text.back() != '\n')
            ++lines;
        if (lines > kMaxLines)
            all += "\n  " + name + ": " + std::to_string(lines) + " lines";
    }
    EXPECT_EQ(all, "") << "files over " << kMaxLines << " lines";
}

}  // namespace
