/* Preloaded into wrk by the web bench: every IPv4 socket that wrk connects is first bound to
 * the address in VELT_BIND_ADDRESS (127.0.0.x), so that several wrk runs side by side appear
 * as several client addresses, as several real clients would. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

int connect(int fd, const struct sockaddr* to, socklen_t length) {
    static int (*next)(int, const struct sockaddr*, socklen_t);
    if (!next) next = (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "connect");
    const char* ip = getenv("VELT_BIND_ADDRESS");
    if (ip && to && to->sa_family == AF_INET) {
        struct sockaddr_in from;
        memset(&from, 0, sizeof from);
        from.sin_family = AF_INET;
        if (inet_pton(AF_INET, ip, &from.sin_addr) == 1) bind(fd, (struct sockaddr*)&from, sizeof from);
    }
    return next(fd, to, length);
}
