/*
 * Picks out, among this process's descriptors, the socket that a newly opened server connection
 * uses, and lets a caller probe or shut it down by its identity. OpenSockets takes the snapshots,
 * ResolveServers turns hosts and ports into addresses, and NewServerSocket looks for the one
 * socket absent from the earlier snapshot whose peer is among those addresses. NewSocketsTowards
 * searches live instead, and also accepts sockets that are still connecting. Later calls on a
 * SocketId go through StillOpen first, because the number alone may by then belong to another
 * file.
 */
#include "platform/db/ServerSocket.h"

#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kv::db {

namespace {

// Debian's libpq: the folder of the server's Unix-domain socket when no host is named.
constexpr const char* kDefaultSocketFolder = "/var/run/postgresql";
constexpr const char* kDefaultPort = "5432";

// The kernel hands out closed descriptor numbers again, so device and inode are recorded beside
// the number. A closed descriptor or one that is no socket gives nullopt.
std::optional<SocketId> Identify(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
    return SocketId{fd, st.st_dev, st.st_ino};
}

bool Contains(const std::vector<SocketId>& sockets, const SocketId& s) {
    return std::find(sockets.begin(), sockets.end(), s) != sockets.end();
}

// An IPv4 address seen through an IPv6 socket (::ffff:a.b.c.d) as the IPv4 address it is.
sockaddr_storage Plain(const sockaddr_storage& a) {
    if (a.ss_family != AF_INET6) return a;
    const auto* six = reinterpret_cast<const sockaddr_in6*>(&a);
    if (!IN6_IS_ADDR_V4MAPPED(&six->sin6_addr)) return a;
    sockaddr_storage out{};
    auto* four = reinterpret_cast<sockaddr_in*>(&out);
    four->sin_family = AF_INET;
    four->sin_port = six->sin6_port;
    // The last 4 of the 16 bytes hold the IPv4 address, already in network order like the port, so
    // neither needs swapping.
    std::memcpy(&four->sin_addr, &six->sin6_addr.s6_addr[12], 4);
    return out;
}

// Both sides pass through Plain first, so a server resolved as IPv4 still matches a peer reported
// in mapped IPv6 form. IPv6 scope and flow label are not compared.
bool SameAddress(const sockaddr_storage& x, const sockaddr_storage& y) {
    const sockaddr_storage a = Plain(x), b = Plain(y);
    if (a.ss_family != b.ss_family) return false;
    switch (a.ss_family) {
        case AF_INET: {
            const auto* p = reinterpret_cast<const sockaddr_in*>(&a);
            const auto* q = reinterpret_cast<const sockaddr_in*>(&b);
            return p->sin_port == q->sin_port && p->sin_addr.s_addr == q->sin_addr.s_addr;
        }
        case AF_INET6: {
            const auto* p = reinterpret_cast<const sockaddr_in6*>(&a);
            const auto* q = reinterpret_cast<const sockaddr_in6*>(&b);
            return p->sin6_port == q->sin6_port &&
                   std::memcmp(&p->sin6_addr, &q->sin6_addr, sizeof p->sin6_addr) == 0;
        }
        case AF_UNIX: {
            const auto* p = reinterpret_cast<const sockaddr_un*>(&a);
            const auto* q = reinterpret_cast<const sockaddr_un*>(&b);
            // Bounded, since a path filling the whole array need not end in a null byte.
            return std::strncmp(p->sun_path, q->sun_path, sizeof p->sun_path) == 0;
        }
        default:
            return false;
    }
}

// The peer of the socket; false when it has none (not connected, or no socket).
bool PeerOf(int fd, sockaddr_storage& peer) {
    socklen_t length = sizeof peer;
    return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

// Reads the local name, which a socket has even before it is connected; AF_UNSPEC on failure.
int FamilyOf(int fd) {
    sockaddr_storage own{};
    socklen_t length = sizeof own;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length) != 0) return AF_UNSPEC;
    return own.ss_family;
}

int StreamType(int fd) {
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) return -1;
    return type;
}

void AddUnixSocket(const std::string& folder, const std::string& port, std::vector<Endpoint>& out) {
    Endpoint e;
    auto* un = reinterpret_cast<sockaddr_un*>(&e.address);
    const std::string path = folder + "/.s.PGSQL." + port;
    // The equal case is refused too, because the copy below includes the terminating null: an
    // array of 108 bytes takes a path of at most 107.
    if (path.size() >= sizeof un->sun_path) return;
    un->sun_family = AF_UNIX;
    std::memcpy(un->sun_path, path.c_str(), path.size() + 1);
    e.length = sizeof(sockaddr_un);
    out.push_back(e);
}

void AddHost(const std::string& host, const std::string& port, std::vector<Endpoint>& out) {
    // A leading slash marks a socket folder, not a host name: folder /tmp with port 5433 gives
    // /tmp/.s.PGSQL.5433.
    if (host.empty() || host.front() == '/') {
        AddUnixSocket(host.empty() ? kDefaultSocketFolder : host, port, out);
        return;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // A name that does not resolve adds no endpoint; the remaining hosts are still tried.
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        Endpoint e;
        std::memcpy(&e.address, a->ai_addr, a->ai_addrlen);
        e.length = a->ai_addrlen;
        out.push_back(e);
    }
    freeaddrinfo(found);
}

}  // namespace

std::vector<SocketId> OpenSockets() {
    std::vector<SocketId> out;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return out;
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || fd < 0 || fd == own) continue;
        if (std::optional<SocketId> s = Identify(static_cast<int>(fd))) out.push_back(*s);
    }
    closedir(folder);
    return out;
}

std::vector<Endpoint> ResolveServers(const NamedServers& servers) {
    std::vector<Endpoint> out;
    std::vector<std::string> hosts = servers.hosts;
    // One empty host stands for "none named", which AddHost turns into the default socket folder.
    if (hosts.empty()) hosts.emplace_back();
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        // libpq: one port for every host, or one port per host.
        std::string port = kDefaultPort;
        if (servers.ports.size() == 1)
            port = servers.ports[0];
        else if (i < servers.ports.size())
            port = servers.ports[i];
        // An entry may be empty in a list: ports "5433", "", "5434" give the second host 5432.
        if (port.empty()) port = kDefaultPort;
        AddHost(hosts[i], port, out);
    }
    return out;
}

// Returns a socket only when exactly one new one leads to a listed server; zero or several
// candidates both give nullopt.
std::optional<SocketId> NewServerSocket(const std::vector<SocketId>& before,
                                        const std::vector<SocketId>& after,
                                        const std::vector<Endpoint>& servers) {
    std::optional<SocketId> match;
    for (const SocketId& s : after) {
        if (Contains(before, s)) continue;
        sockaddr_storage peer{};
        if (!PeerOf(s.fd, peer)) continue;
        const bool toServer = std::any_of(servers.begin(), servers.end(), [&](const Endpoint& e) {
            return SameAddress(peer, e.address);
        });
        if (!toServer) continue;
        if (match) return std::nullopt;  // two candidates: neither is known to be ours
        match = s;
    }
    return match;
}

std::optional<sockaddr_storage> PeerAddress(const SocketId& socket) {
    sockaddr_storage peer{};
    if (!StillOpen(socket) || !PeerOf(socket.fd, peer)) return std::nullopt;
    return peer;
}

std::vector<SocketId> NewSocketsTowards(const sockaddr_storage& peer,
                                        const std::vector<SocketId>& before) {
    std::vector<SocketId> out;
    for (const SocketId& s : OpenSockets()) {
        if (Contains(before, s)) continue;
        sockaddr_storage other{};
        if (PeerOf(s.fd, other)) {
            // errno still comes from the failed getpeername here; it has to be tested before
            // StreamType and FamilyOf, whose own system calls may overwrite it. With no peer
            // address yet, type and family are all that can be compared.
            if (SameAddress(other, peer)) out.push_back(s);
        } else if (errno == ENOTCONN && StreamType(s.fd) == SOCK_STREAM &&
                   FamilyOf(s.fd) == Plain(peer).ss_family) {
            out.push_back(s);  // still connecting to a server that does not answer
        }
    }
    return out;
}

bool StillOpen(const SocketId& socket) {
    if (socket.fd < 0) return false;
    const std::optional<SocketId> now = Identify(socket.fd);
    return now && *now == socket;
}

// Shuts the connection down in both directions but leaves the descriptor open, so its number
// cannot be reused while its owner still holds it. Calls blocked on the socket return.
bool ShutDown(const SocketId& socket) {
    return StillOpen(socket) && shutdown(socket.fd, SHUT_RDWR) == 0;
}

// True while sent segments await acknowledgement or are being retransmitted. False also covers a
// socket that cannot be asked, such as a Unix-domain one, where TCP_INFO fails.
bool Unacknowledged(const SocketId& socket) {
    if (!StillOpen(socket)) return false;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(socket.fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
    return info.tcpi_unacked > 0 || info.tcpi_retransmits > 0;
}

// One mutex for the whole process, created at first use. Connects that overlap between two
// snapshots could each add a socket to the same server, and NewServerSocket would then report
// none.
std::mutex& ConnectMutex() {
    static std::mutex connecting;
    return connecting;
}

}  // namespace kv::db
