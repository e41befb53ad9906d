/* The same work as scale-probe on the benchmark's stream, in plain C: read the indicator's TCP stream, cut
 * it into packets at LF, find the field from STX, decode the weight and its status with the module's rules
 * (gross text empty, motion "M", negative "-", units "kg"), and write one flushed line per packet,
 * "weight<TAB><text><TAB>0x<status>". Stops when the sender closes or after SECONDS.
 *
 *   link-peer HOST PORT SECONDS
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { kChunk = 4096, kMaxPacket = 4096 };

static int occurs(const char* field, size_t size, const char* text) {
    const size_t length = strlen(text);
    if (length == 0 || length > size) return 0;
    for (size_t at = 0; at + length <= size; ++at)
        if (memcmp(field + at, text, length) == 0) return 1;
    return 0;
}

static int is_digit(char c) {
    return c >= '0' && c <= '9';
}

/* Prints the weight line of one packet (without its LF); a packet that does not frame prints nothing. */
static void decode(const char* packet, size_t size) {
    const char* start = memchr(packet, 0x02, size);
    if (start == NULL) return;
    const char* field = start;
    const size_t length = (size_t)(packet + size - start) + 1; /* through the LF, which is not a digit */
    size_t last = length;
    while (last > 0 && !is_digit(field[last - 1])) --last;
    if (last == 0) return;
    int status = 0x20; /* gross text empty */
    if (occurs(field, length - 1, "M")) status |= 0x01;
    if (occurs(field, length - 1, "-")) status |= 0x10;
    if (occurs(field, length - 1, "kg")) status |= 0x40;
    size_t first = last - 1;
    while (first > 0 && (is_digit(field[first - 1]) || field[first - 1] == '.')) --first;
    char line[kMaxPacket + 32];
    const int written = snprintf(line, sizeof line, "weight\t%s%.*s\t0x%02x\n", (status & 0x10) ? "-" : "",
                                 (int)(last - first), field + first, status);
    fwrite(line, 1, (size_t)written, stdout);
    fflush(stdout);
}

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fputs("usage: link-peer HOST PORT SECONDS\n", stderr);
        return 2;
    }
    struct sockaddr_in address = {0};
    address.sin_family = AF_INET;
    address.sin_port = htons((unsigned short)atoi(argv[2]));
    if (inet_pton(AF_INET, argv[1], &address.sin_addr) != 1) return 2;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0) {
        perror("link-peer: connect");
        return 1;
    }
    puts("connected");
    fflush(stdout);
    const double end = now() + atof(argv[3]);
    static char buffer[kMaxPacket + kChunk];
    size_t held = 0;
    while (now() < end) {
        const ssize_t got = recv(fd, buffer + held, kChunk, 0);
        if (got <= 0) break;
        held += (size_t)got;
        size_t begin = 0;
        for (const char* lf; (lf = memchr(buffer + begin, '\n', held - begin)) != NULL;) {
            decode(buffer + begin, (size_t)(lf - (buffer + begin)));
            begin = (size_t)(lf - buffer) + 1;
        }
        memmove(buffer, buffer + begin, held - begin);
        held -= begin;
        if (held > kMaxPacket) held = 0; /* a packet too long to be one: dropped, as the collector bounds it */
    }
    close(fd);
    puts("disconnected");
    return 0;
}
