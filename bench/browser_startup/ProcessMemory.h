#pragma once

// Resident memory of this process and of every process below it (the web
// and network processes a web view starts), read from /proc, in kB.

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

// One "kB" line of /proc/PID/status, such as "VmRSS:" or "VmHWM:" (the peak).
inline long statusKb(int pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + field.size());
    }
    return 0;
}

inline long residentKb(int pid)
{
    return statusKb(pid, "VmRSS:");
}

inline int parentOf(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    int parent = -1;
    rest >> state >> parent;
    return parent;
}

// This process and every process below it.
inline std::set<int> processTree()
{
    std::set<int> tree { getpid() };
    bool grew = true;
    while (grew) {
        grew = false;
        DIR* proc = opendir("/proc");
        while (dirent* entry = readdir(proc)) {
            int pid = std::atoi(entry->d_name);
            if (pid > 0 && !tree.count(pid) && tree.count(parentOf(pid))) {
                tree.insert(pid);
                grew = true;
            }
        }
        closedir(proc);
    }
    return tree;
}

// Sum of one status field over the process tree; `count` receives how many
// processes it saw.
inline long treeStatusKb(const std::string& field, int& count)
{
    std::set<int> tree = processTree();
    long total = 0;
    for (int pid : tree)
        total += statusKb(pid, field);
    count = static_cast<int>(tree.size());
    return total;
}

// With BENCH_MEMORY_DETAIL set, one line per process on stderr: its name and
// its resident anonymous, file-backed and shared memory. With BENCH_SMAPS_DIR
// naming a folder as well, each process's /proc/PID/smaps is copied there as
// NAME.PID, for a breakdown by mapping.
inline void printTreeDetail()
{
    if (!std::getenv("BENCH_MEMORY_DETAIL"))
        return;
    for (int pid : processTree()) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        std::fprintf(stderr, "process %-24s rss %6ld anon %6ld file %6ld shmem %6ld kB\n", name.c_str(),
            statusKb(pid, "VmRSS:"), statusKb(pid, "RssAnon:"), statusKb(pid, "RssFile:"),
            statusKb(pid, "RssShmem:"));
        if (const char* dir = std::getenv("BENCH_SMAPS_DIR")) {
            std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
            std::ofstream out(std::string(dir) + "/" + name + "." + std::to_string(pid));
            out << in.rdbuf();
        }
    }
}

inline long treeResidentKb(int& count)
{
    printTreeDetail();
    return treeStatusKb("VmRSS:", count);
}
