// The forwarder process that tests put between the program and the test server. Stopping it
// (SIGSTOP) freezes every link through it without closing one; SIGCONT thaws them.
//
// Usage: hrn_forwarder LISTEN_HOST LISTEN_PORT TARGET_HOST TARGET_PORT
// Prints the port it listens on, then forwards until it is killed.
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

sockaddr_in Address(const char* host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host, &address.sin_addr);
    return address;
}

struct Pair {
    int client;
    int server;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s LISTEN_HOST LISTEN_PORT TARGET_HOST TARGET_PORT\n",
                     argv[0]);
        return 2;
    }
    const sockaddr_in listenAt = Address(argv[1], std::atoi(argv[2]));
    const sockaddr_in target = Address(argv[3], std::atoi(argv[4]));
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&listenAt), sizeof listenAt) != 0 ||
        listen(listener, 16) != 0) {
        std::perror("listen");
        return 1;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
    std::printf("%d\n", ntohs(bound.sin_port));
    std::fflush(stdout);

    std::vector<Pair> pairs;
    static char buffer[65536];
    for (;;) {
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        for (const Pair& p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue;
        std::vector<Pair> kept;
        for (size_t i = 0; i < pairs.size(); ++i) {
            const Pair p = pairs[i];
            bool open = true;
            for (int side = 0; side < 2 && open; ++side) {
                if (!(fds[1 + 2 * i + side].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const int from = side == 0 ? p.client : p.server;
                const int to = side == 0 ? p.server : p.client;
                const ssize_t n = read(from, buffer, sizeof buffer);
                if (n <= 0 || write(to, buffer, static_cast<size_t>(n)) != n)
                    open = false;
            }
            if (open) {
                kept.push_back(p);
            } else {
                close(p.client);
                close(p.server);
            }
        }
        pairs = kept;
        if (fds[0].revents & POLLIN) {
            const int client = accept(listener, nullptr, nullptr);
            const int server = socket(AF_INET, SOCK_STREAM, 0);
            if (client >= 0 &&
                connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
                pairs.push_back({client, server});
            } else {
                if (client >= 0)
                    close(client);
                close(server);
            }
        }
    }
}
