/* Counts a program's clock reads, for the figures of bench/peer_figures.py.
 *
 * Preloaded (LD_PRELOAD) into the door or the peer: every clock_gettime(),
 * gettimeofday() and time() call adds one to a counter kept in the first
 * eight bytes of the file TV_CLOCK_COUNT_FILE names, so the bench reads the
 * count before and after a key without stopping the program. The calls go on
 * to the C library's own functions.
 * Build: cc -O2 -shared -fPIC clock_reads.c -o clock_reads.so -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

static volatile uint64_t *counter;
static uint64_t unused;

__attribute__((constructor)) static void open_counter(void) {
    const char *name = getenv("TV_CLOCK_COUNT_FILE");
    counter = &unused;
    if (!name) return;
    int fd = open(name, O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    void *p = mmap(0, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p != MAP_FAILED) counter = p;
}

static void count(void) {
    __atomic_add_fetch(counter, 1, __ATOMIC_RELAXED);
}

int clock_gettime(clockid_t id, struct timespec *ts) {
    static int (*real)(clockid_t, struct timespec *);
    if (!real) real = (int (*)(clockid_t, struct timespec *))dlsym(RTLD_NEXT, "clock_gettime");
    count();
    return real(id, ts);
}

int gettimeofday(struct timeval *tv, void *tz) {
    static int (*real)(struct timeval *, void *);
    if (!real) real = (int (*)(struct timeval *, void *))dlsym(RTLD_NEXT, "gettimeofday");
    count();
    return real(tv, tz);
}

time_t time(time_t *t) {
    static time_t (*real)(time_t *);
    if (!real) real = (time_t(*)(time_t *))dlsym(RTLD_NEXT, "time");
    count();
    return real(t);
}
