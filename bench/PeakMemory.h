#pragma once
// Peak memory of a piece of work, measured in a fresh child process (fork) so that neither what
// this process freed earlier nor its own earlier peaks hide or inflate the figure.
//
//     const long long bytes = bench::peakRise([] { ...work... });  // -1: not measured

#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <cstring>
#include <type_traits>

namespace bench {

// A line of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
inline long long statusKb(const char* field) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ')[0].toLongLong();
    return -1;
}

// Maps in the pages of every file this process has mapped (the libraries' code above all). A
// forked child gets no page tables for them and would count each page it runs through as new
// memory, though it is the page cache's and was resident in the parent already.
inline void mapFilePages() {
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly)) return;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || !f[5].startsWith('/') || !f[1].startsWith('r')) continue;
        const QList<QByteArray> range = f[0].split('-');
        const quintptr begin = range.value(0).toULongLong(nullptr, 16);
        const quintptr end = range.value(1).toULongLong(nullptr, 16);
        if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_READ);
    }
}

// How far the resident memory of a fresh child process rises above where it stood when work
// began (bytes). The mapped files' pages are mapped in first (without that, the code the work
// runs through for the first time in the child would count as the work's memory), freed memory
// is handed back and the high-water mark reset. work returns nothing, or false when it failed;
// -1 when it failed or the mark could not be reset.
template <class Work>
long long peakRise(const Work& work) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        mapFilePages();
        malloc_trim(0);
        QFile clear("/proc/self/clear_refs");
        long long rise = -1;
        if (clear.open(QIODevice::WriteOnly) && clear.write("5") == 1) {
            clear.close();
            const long long base = statusKb("VmRSS:");
            bool ok = true;
            if constexpr (std::is_void_v<decltype(work())>)
                work();
            else
                ok = work();
            if (ok) rise = (statusKb("VmHWM:") - base) * 1024;
        }
        if (write(fds[1], &rise, sizeof rise) != sizeof rise) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    long long rise = -1;
    if (read(fds[0], &rise, sizeof rise) != sizeof rise) rise = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return rise;
}

}  // namespace bench
