/*
 * Names code addresses for error reports by walking the loader's list of modules and their
 * loadable segments. forEachSegment numbers each module's loadable segments from 1 and stops at
 * the first one the visitor accepts; pathOf and locate build on it. prepare fills the program's
 * path early so that later lookups allocate nothing.
 */
#include "diagnostics/ProcessModules.h"

#include <climits>
#include <link.h>
#include <unistd.h>

namespace tvrn2 {
namespace {

// Looked up once, so that naming the program allocates nothing later.
const std::string& programPathOnce()
{
    static const std::string path = ProcessModules::programPath().value_or(std::string {});
    return path;
}

std::string_view nameOf(const dl_phdr_info& info)
{
    // The program itself is listed without a name.
    if (info.dlpi_name && *info.dlpi_name)
        return info.dlpi_name;
    return programPathOnce();
}

// Calls `visit(info, segment header, segment number)` for every loadable
// segment of every module until it answers true.
template <typename Visit> void forEachSegment(Visit visit)
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            // The lambda captures nothing so it can be the C callback; the visitor reaches it
            // through the data pointer.
            auto& visitor = *static_cast<Visit*>(data);
            unsigned number = 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type != PT_LOAD)
                    continue;
                // Returning nonzero ends dl_iterate_phdr's walk over the remaining modules.
                if (visitor(*info, info->dlpi_phdr[i], ++number))
                    return 1;
            }
            return 0;
        },
        &visit);
}

} // namespace

std::optional<std::string> ProcessModules::programPath()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no terminating NUL; a result filling the whole buffer may have been cut, so it
    // is refused.
    if (length <= 0 || std::size_t(length) >= sizeof path)
        return std::nullopt;
    return std::string(path, std::size_t(length));
}

std::string ProcessModules::pathOf(pw::ModuleHandle module)
{
    std::string path;
    auto wanted = reinterpret_cast<std::uintptr_t>(module);
    forEachSegment([&](const dl_phdr_info& info, const ElfW(Phdr) & segment, unsigned number) {
        // Only the first loadable segment's start counts as where a module's image starts.
        if (number != 1 || info.dlpi_addr + segment.p_vaddr != wanted)
            return false;
        path = std::string(nameOf(info));
        return true;
    });
    return path;
}

std::optional<CodeLocation> ProcessModules::locate(std::uintptr_t address)
{
    std::optional<CodeLocation> found;
    forEachSegment([&](const dl_phdr_info& info, const ElfW(Phdr) & segment, unsigned number) {
        auto start = info.dlpi_addr + segment.p_vaddr;
        if (address < start || address - start >= segment.p_memsz)
            return false;
        auto path = nameOf(info);
        // With no '/' in the name, npos + 1 wraps to 0 and the whole name is kept. A segment at
        // 0x400000 of size 0x2000 and address 0x401234 give offset 0x1234.
        found = CodeLocation { path.substr(path.find_last_of('/') + 1), number, address - start };
        return true;
    });
    return found;
}

void ProcessModules::prepare()
{
    programPathOnce();
}

} // namespace tvrn2
