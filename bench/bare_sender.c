/* The reachable floor for sending a sequence file: a bare C loop over
 * poll/read/write doing the handshake the tool does. Each frame (up to and
 * including ESC \) goes out with ENQ appended; the last byte that arrives is
 * the status when its high half is 6 (bit 0x04: accepted); any other byte is
 * answered with ENQ again. After the last frame it waits for a trailing
 * answer while bytes keep arriving (SILENCE_MS of silence ends it).
 *
 *   bare_sender DEVICE BAUD FILE [SILENCE_MS]
 *
 * Prints the microseconds from the first write to the last status byte.
 * Exit status 0 when every frame was accepted. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static long long now_us(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

static int write_all(int fd, const unsigned char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= (size_t)w;
        } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
            return -1;
        } else {
            struct pollfd q = {fd, POLLOUT, 0};
            if (poll(&q, 1, 5000) <= 0)
                return -1;
        }
    }
    return 0;
}

/* Waits for the status of the piece just written; 1 accepted, 0 refused or none. */
static int wait_status(int fd)
{
    static const unsigned char enq = 0x05;
    long long deadline = now_us() + 5000000LL;
    for (;;) {
        long long left = deadline - now_us();
        if (left <= 0)
            return 0;
        struct pollfd q = {fd, POLLIN, 0};
        int r = poll(&q, 1, (int)((left + 999) / 1000));
        if (r <= 0 || (q.revents & (POLLHUP | POLLERR)))
            return 0;
        unsigned char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            continue;
        unsigned char b = buf[n - 1];
        if ((b & 0xF0) == 0x60)
            return (b & 0x04) != 0;
        if (write_all(fd, &enq, 1) != 0)
            return 0;
    }
}

static speed_t speed_of(long baud)
{
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    default:
        return 0;
    }
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: bare_sender DEVICE BAUD FILE [SILENCE_MS]\n");
        return 2;
    }
    speed_t speed = speed_of(atol(argv[2]));
    int silence = argc > 4 ? atoi(argv[4]) : 50;
    FILE* f = fopen(argv[3], "rb");
    if (!f || speed == 0) {
        fprintf(stderr, "bare_sender: bad file or speed\n");
        return 2;
    }
    static unsigned char data[1 << 20];
    size_t len = fread(data, 1, sizeof data, f);
    fclose(f);

    int fd = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        perror(argv[1]);
        return 1;
    }
    struct termios t;
    if (tcgetattr(fd, &t) != 0) {
        perror("tcgetattr");
        return 1;
    }
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(fd, TCSANOW, &t);
    tcflush(fd, TCIOFLUSH);

    static unsigned char piece[1 << 16];
    long long start = now_us();
    int ok = 1;
    size_t pos = 0;
    while (ok && pos + 1 < len) {
        size_t n = 0;
        while (pos < len && n + 2 < sizeof piece) {
            piece[n++] = data[pos++];
            if (n >= 2 && piece[n - 2] == 0x1B && piece[n - 1] == '\\')
                break;
        }
        piece[n++] = 0x05;
        ok = write_all(fd, piece, n) == 0 && wait_status(fd);
    }
    long long sent = now_us() - start;

    /* Trailing answer: read while bytes keep coming. */
    size_t answer = 0;
    for (;;) {
        struct pollfd q = {fd, POLLIN, 0};
        if (poll(&q, 1, silence) <= 0 || (q.revents & (POLLHUP | POLLERR)))
            break;
        unsigned char buf[256];
        ssize_t r = read(fd, buf, sizeof buf);
        if (r <= 0)
            break;
        answer += (size_t)r;
    }
    close(fd);
    printf("%lld\n", sent);
    return ok ? 0 : 1;
}
