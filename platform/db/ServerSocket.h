// The socket of a server connection, found and ended from outside the driver: psqlODBC hands
// out no descriptor, and a server that stopped answering (frozen: its kernel still acknowledges
// every packet, so neither the keepalives nor the TCP user timeout fire) would hold a call in
// the driver without end.
//
// Finding it: the descriptors of the process are listed before and after one connect; the
// connection's socket is the one that appeared meanwhile and whose peer (getpeername) is one
// of the servers the connection string names. The layer's connects are serialized
// (ConnectMutex), so no other connect of the module opens a socket meanwhile; when any other
// socket to those servers appeared too (a connect of the host's own), there is no single match
// and the connection has no known socket.
//
// Ending it: shutdown(SHUT_RDWR), never close(): the descriptor stays the driver's, the blocked
// call returns (the read sees the end of the stream) and the driver then frees it as usual. A
// socket is identified by descriptor and inode, so that a descriptor the driver has closed and
// the process has given to something else meanwhile is never touched.
//
// Thread use: every function may be called from any thread.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <mutex>
#include <optional>
#include <vector>

#include "platform/db/DriverOptions.h"

namespace kv::db {

struct SocketId {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const SocketId&) const = default;
};

// One address a server listens on (TCP or a Unix-domain socket).
struct Endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;
};

// The descriptors of this process that are sockets (from /proc/self/fd).
std::vector<SocketId> OpenSockets();

// The addresses the named servers stand for, resolved now (host names through getaddrinfo; a
// host that begins with '/' is the folder of a Unix-domain socket .s.PGSQL.PORT, no host the
// default folder). Hosts that do not resolve give none.
std::vector<Endpoint> ResolveServers(const NamedServers& servers);

// The socket among `after` that is not among `before` and is connected to one of `servers`;
// none when there is not exactly one.
std::optional<SocketId> NewServerSocket(const std::vector<SocketId>& before,
                                        const std::vector<SocketId>& after,
                                        const std::vector<Endpoint>& servers);

// The address the socket is connected to; none when it is not connected (or gone).
std::optional<sockaddr_storage> PeerAddress(const SocketId& socket);

// The sockets among the process's sockets now that are not among `before` and are connected
// to `peer`, or are still connecting in its address family: those a cancel request (libpq's
// PQcancel opens a connection of its own to the same server) has opened since.
std::vector<SocketId> NewSocketsTowards(const sockaddr_storage& peer,
                                        const std::vector<SocketId>& before);

// Whether the descriptor still names this socket.
bool StillOpen(const SocketId& socket);
// shutdown(SHUT_RDWR) on the socket when the descriptor still names it; whether it did.
bool ShutDown(const SocketId& socket);
// Whether the socket holds data the peer has not acknowledged (TCP_INFO): the server is not
// reached at all (a silent network), as opposed to one that has the request and does not answer.
bool Unacknowledged(const SocketId& socket);

// Held around every connect of the layer (CDatabase::OpenEx).
std::mutex& ConnectMutex();

}  // namespace kv::db
