/* LD_PRELOAD tap for timing the windowed program's start-up from inside,
 * without changing it. It reports, one text line per event, on the file
 * descriptor named by KORVEL_TAP_FD (times in CLOCK_MONOTONIC nanoseconds):
 *
 *   O t            the device KORVEL_TAP_DEVICE was opened
 *   W t n hex      n bytes written to it (the first 16 in hexadecimal)
 *   R t n          n bytes read from it
 *   F t            tcflush on it (every open and close of the port purges)
 *   C t            it was closed
 *   S t ms         the main thread slept ms (a prescribed pause)
 *   P t ms         a wait for input on the device timed out after ms (a
 *                  prescribed silence)
 *
 * It also keeps the program away from the machine's own serial devices
 * (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*, which may be a console): opening
 * one fails with ENOENT, as if the port were not there. Other threads and
 * other files pass through untouched.
 *
 * With KORVEL_TAP_EXIT_AT_WRITE set the program ends (exit status 0) at its
 * first write to the device, before the bytes go out: a profiler run of the
 * start-up then stops where the figure's first exchange begins. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static int tap_fd = -1;
static int device_fd = -1;
static int exit_at_write = 0;
static char device[4096];

__attribute__((constructor)) static void tap_init(void)
{
    const char* fd = getenv("KORVEL_TAP_FD");
    const char* dev = getenv("KORVEL_TAP_DEVICE");
    if (fd && dev) {
        tap_fd = atoi(fd);
        snprintf(device, sizeof device, "%s", dev);
        exit_at_write = getenv("KORVEL_TAP_EXIT_AT_WRITE") != NULL;
    }
}

static long long now_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static int main_thread(void)
{
    return syscall(SYS_gettid) == getpid();
}

static void report(const char* fmt, ...)
{
    if (tap_fd < 0)
        return;
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (n > 0)
        syscall(SYS_write, tap_fd, line, (size_t)(n < (int)sizeof line ? n : (int)sizeof line - 1));
}

static void* next(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

static int real_serial_device(const char* path)
{
    return tap_fd >= 0 && path &&
           (strncmp(path, "/dev/ttyS", 9) == 0 || strncmp(path, "/dev/ttyUSB", 11) == 0 ||
            strncmp(path, "/dev/ttyACM", 11) == 0);
}

static void note_open(const char* path, int fd)
{
    if (fd >= 0 && tap_fd >= 0 && path && strcmp(path, device) == 0) {
        device_fd = fd;
        report("O %lld\n", now_ns());
    }
}

/* open, open64 and openat all come here: open(p) is openat(AT_FDCWD, p). */
static int tapped_open(int dir, const char* path, int flags, mode_t mode)
{
    static int (*real)(int, const char*, int, ...);
    if (!real)
        real = (int (*)(int, const char*, int, ...))next("openat");
    if (real_serial_device(path)) {
        errno = ENOENT;
        return -1;
    }
    int fd = real(dir, path, flags, mode);
    note_open(path, fd);
    return fd;
}

/* The mode argument is there only when the file may be created. */
#define OPEN_MODE(flags, mode)                                                                               \
    do {                                                                                                     \
        va_list ap;                                                                                          \
        va_start(ap, flags);                                                                                 \
        mode = ((flags) & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;                                   \
        va_end(ap);                                                                                          \
    } while (0)

int open(const char* path, int flags, ...)
{
    mode_t mode;
    OPEN_MODE(flags, mode);
    return tapped_open(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    mode_t mode;
    OPEN_MODE(flags, mode);
    return tapped_open(AT_FDCWD, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    mode_t mode;
    OPEN_MODE(flags, mode);
    return tapped_open(dir, path, flags, mode);
}

ssize_t write(int fd, const void* buf, size_t n)
{
    static ssize_t (*real)(int, const void*, size_t);
    if (!real)
        real = (ssize_t(*)(int, const void*, size_t))next("write");
    if (exit_at_write && fd == device_fd && device_fd >= 0)
        _exit(0);
    ssize_t w = real(fd, buf, n);
    if (fd == device_fd && device_fd >= 0 && w > 0) {
        char hex[40];
        size_t k = (size_t)w < 16 ? (size_t)w : 16;
        for (size_t i = 0; i < k; ++i)
            snprintf(hex + 2 * i, 3, "%02x", ((const unsigned char*)buf)[i]);
        hex[2 * k] = 0;
        report("W %lld %zd %s\n", now_ns(), w, hex);
    }
    return w;
}

ssize_t read(int fd, void* buf, size_t n)
{
    static ssize_t (*real)(int, void*, size_t);
    if (!real)
        real = (ssize_t(*)(int, void*, size_t))next("read");
    ssize_t r = real(fd, buf, n);
    if (fd == device_fd && device_fd >= 0 && r > 0)
        report("R %lld %zd\n", now_ns(), r);
    return r;
}

int tcflush(int fd, int which)
{
    static int (*real)(int, int);
    if (!real)
        real = (int (*)(int, int))next("tcflush");
    if (fd == device_fd && device_fd >= 0)
        report("F %lld\n", now_ns());
    return real(fd, which);
}

int close(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))next("close");
    if (fd == device_fd && device_fd >= 0) {
        report("C %lld\n", now_ns());
        device_fd = -1;
    }
    return real(fd);
}

int poll(struct pollfd* fds, nfds_t n, int timeout)
{
    static int (*real)(struct pollfd*, nfds_t, int);
    if (!real)
        real = (int (*)(struct pollfd*, nfds_t, int))next("poll");
    int r = real(fds, n, timeout);
    if (r == 0 && timeout > 0 && n == 1 && device_fd >= 0 && fds[0].fd == device_fd && main_thread())
        report("P %lld %d\n", now_ns(), timeout);
    return r;
}

int nanosleep(const struct timespec* req, struct timespec* rem)
{
    static int (*real)(const struct timespec*, struct timespec*);
    if (!real)
        real = (int (*)(const struct timespec*, struct timespec*))next("nanosleep");
    if (req && main_thread())
        report("S %lld %.3f\n", now_ns(), (double)req->tv_sec * 1e3 + (double)req->tv_nsec / 1e6);
    return real(req, rem);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* req, struct timespec* rem)
{
    static int (*real)(clockid_t, int, const struct timespec*, struct timespec*);
    if (!real)
        real = (int (*)(clockid_t, int, const struct timespec*, struct timespec*))next("clock_nanosleep");
    if (req && flags == 0 && main_thread())
        report("S %lld %.3f\n", now_ns(), (double)req->tv_sec * 1e3 + (double)req->tv_nsec / 1e6);
    return real(clock, flags, req, rem);
}
