// The memory a settings file costs the INI reader: "make FILE MEGABYTES"
// writes a file of that many megabytes of empty lines with one section at
// its end; "read FILE", "write FILE" and "list FILE" read a key of it, set a
// key in it, or read its section whole, and print the growth of the process's
// peak resident memory over the file's size: "peak BYTES size BYTES".
#include "platform/Profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

long peakBytes()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

int make(const char* file, long megabytes)
{
    std::ofstream out(file, std::ios::binary);
    std::string blank(1 << 20, '\n');
    for (long i = 0; i < megabytes; ++i)
        out << blank;
    out << "[Section]\nkey=value\n";
    return out ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace tvrn2;
    if (argc == 4 && std::strcmp(argv[1], "make") == 0)
        return make(argv[2], std::atol(argv[3]));
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s make FILE MEGABYTES | read FILE | write FILE | list FILE\n", argv[0]);
        return 2;
    }
    struct stat info { };
    if (::stat(argv[2], &info) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    std::string what = argv[1];
    long before = peakBytes();
    if (what == "read") {
        if (getPrivateProfileString("Section", "key", "", argv[2]) != "value") {
            std::fprintf(stderr, "the key was not read\n");
            return 1;
        }
    } else if (what == "write") {
        if (!writePrivateProfileString("Section", "key", "changed", argv[2])) {
            std::perror("write");
            return 1;
        }
    } else if (what == "list") {
        auto text = readProfileText(argv[2]);
        if (!text || findProfileSection(*text, "Section").size() != 1) {
            std::fprintf(stderr, "the section was not read\n");
            return 1;
        }
    } else {
        return 2;
    }
    std::printf("peak %ld size %ld\n", peakBytes() - before, static_cast<long>(info.st_size));
    return 0;
}
