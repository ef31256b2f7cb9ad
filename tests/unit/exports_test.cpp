// Every built module file exports exactly mexFunction and mexVersion under the
// symbol version MEX, plus the version's own symbol MEX, and nothing else.
#include "testing.h"

#include <cstdio>
#include <set>

using namespace lagkit_test;

namespace {

// Defined dynamic symbols of an ELF file, as "name@@version" (or "name").
std::set<std::string> defined_symbols(const std::string& path)
{
    std::set<std::string> names;
    std::string cmd = "readelf --dyn-syms -W '" + path + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return names;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::istringstream s(line);
        std::string num, value, size, type, bind, vis, ndx, name;
        if (!(s >> num >> value >> size >> type >> bind >> vis >> ndx >> name)) continue;
        if (num == "Num:" || num.back() != ':' || ndx == "UND") continue;
        names.insert(name);
    }
    pclose(p);
    return names;
}

void expect_exports(const std::string& path)
{
    const std::set<std::string> want = {"mexFunction@@MEX", "mexVersion@@MEX", "MEX@@MEX"};
    std::set<std::string> got = defined_symbols(path);
    // readelf prints the version's own symbol as "MEX" or "MEX@@MEX" by version.
    if (got.erase("MEX")) got.insert("MEX@@MEX");
    EXPECT_EQ(got, want) << path;
}

TEST(Exports, StandInHostModuleFiles)
{
    for (const std::string& name : module_names()) expect_exports(harness::module_file(name));
}

TEST(Exports, OctaveModuleFiles)
{
    if (!LAGKIT_HAVE_OCTAVE) GTEST_SKIP() << "Octave module files were not built";
    for (const std::string& name : module_names())
        expect_exports(std::string(LAGKIT_OCTAVE_DIR) + "/" + name + ".mex");
}

} // namespace
