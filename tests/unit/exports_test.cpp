// Every built module file exports exactly mexFunction and mexVersion under the
// symbol version MEX, plus the version's own symbol MEX, and nothing else; on
// Windows, mexFunction alone, from an export directory carrying the file's name.
#include "testing.h"

#include <cstdio>
#include <set>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace lagkit_test;

namespace {

#ifdef _WIN32
// The export directory of a loaded module file: its name and exported names.
void expect_exports(const std::string& name)
{
    const harness::Module& m = harness::module(name);
    const auto* base = static_cast<const unsigned char*>(m.handle);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(dir.VirtualAddress, 0u) << name << ": no export directory";
    const auto* ex = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const std::string path = harness::module_file(name);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(base + ex->Name)),
              path.substr(path.find_last_of("/\\") + 1));
    const auto* names = reinterpret_cast<const DWORD*>(base + ex->AddressOfNames);
    std::set<std::string> got;
    for (DWORD i = 0; i < ex->NumberOfNames; i++) got.insert(reinterpret_cast<const char*>(base + names[i]));
    EXPECT_EQ(got, std::set<std::string>{"mexFunction"}) << name;
}

TEST(Exports, StandInHostModuleFiles)
{
    for (const std::string& name : module_names()) expect_exports(name);
}
#else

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

#endif

} // namespace
