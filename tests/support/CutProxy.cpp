/*
 * Forwards TCP traffic on one thread that polls the listener, a wake pipe and both sockets of
 * every link. What arrives goes through Forward, which consults the armed rule, writes to the
 * other side and cuts the link when the rule is met. The links belong to that thread alone; the
 * rule, its marker and its byte count are shared with callers under the mutex, and the flags and
 * counters are atomic. The constructor sets everything up before it starts the thread, and the
 * destructor joins the thread before it closes what the thread polls.
 */
#include "tests/support/CutProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kvtest {

namespace {

enum class Rule { None, TextForward, TextDrop, Bytes };

// A descriptor of -1 means closed. A link starts with both sides open, is draining once the
// client's side is gone, and is removed when both are -1.
struct Link {
    int client = -1, server = -1;
    bool draining = false;  // cut: the server's side is read to its end
    std::string tail;       // the client's last bytes, for a marker split across reads
};

// Sets the caller's descriptor to -1, so closing twice does nothing instead of hitting an
// unrelated file that has since been given the same number.
void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed peer
// into an error, where SIGPIPE would end the test process.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int ConnectTo(const std::string& host, int port) {
    addrinfo hints{}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) != 0) CloseFd(fd);
    freeaddrinfo(found);
    return fd;
}

}  // namespace

struct CutProxy::State {
    std::string host;
    int serverPort = 0;
    int listener = -1, port = 0;
    int wake[2] = {-1, -1};
    std::atomic<bool> stop{false}, refuse{false};
    std::atomic<int> cuts{0};
    std::atomic<long long> forwarded{0};
    std::mutex mutex;  // the rule
    Rule rule = Rule::None;
    std::string marker;
    long bytesLeft = 0;
    std::vector<Link> links;  // the thread's own
    std::thread thread;

    // Reached only through Forward on a link that is not yet draining, so both sides are open
    // here. The server's descriptor stays open for Run to read until the server closes.
    void Cut(Link& link) {
        shutdown(link.client, SHUT_RDWR);
        CloseFd(link.client);
        shutdown(link.server, SHUT_WR);
        link.draining = true;
        ++cuts;
    }

    // Forwards what came from one side; applies an armed rule first.
    void Forward(Link& link, bool fromClient, const char* data, std::size_t size) {
        std::size_t pass = size;
        bool cut = false;
        {
            // The lock covers the decision only. The write below may block, and must not hold up a
            // caller arming a rule meanwhile.
            std::lock_guard<std::mutex> lock(mutex);
            if (rule == Rule::Bytes) {
                // With 100 bytes left, a chunk of 60 passes and leaves 40; of the next 60, the
                // first 40 pass and the link is cut. A chunk that fits exactly cuts at once,
                // without waiting for more traffic.
                if (static_cast<long>(size) >= bytesLeft) {
                    pass = static_cast<std::size_t>(bytesLeft);
                    cut = true;
                    rule = Rule::None;
                } else {
                    bytesLeft -= static_cast<long>(size);
                }
            } else if ((rule == Rule::TextForward || rule == Rule::TextDrop) && fromClient) {
                const std::string seen = link.tail + std::string(data, size);
                if (seen.find(marker) != std::string::npos) {
                    cut = true;
                    if (rule == Rule::TextDrop) pass = 0;
                    rule = Rule::None;
                }
            }
        }
        if (fromClient) {
            // With 64 bytes kept, a marker of up to 65 bytes is found wherever the reads split it,
            // such as "COM" at the end of one and "MIT" at the start of the next.
            link.tail = (link.tail + std::string(data, size));
            if (link.tail.size() > 64) link.tail.erase(0, link.tail.size() - 64);
        }
        const int to = fromClient ? link.server : link.client;
        if (pass > 0 && WriteAll(to, data, pass)) forwarded += static_cast<long long>(pass);
        // The cut follows the write, because it closes the server's side for writing and the bytes
        // let through must go out first.
        if (cut) Cut(link);
    }

    void Accept() {
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        int server = refuse ? -1 : ConnectTo(host, serverPort);
        if (server < 0) {
            close(client);
            return;
        }
        links.push_back({client, server, false, {}});
    }

    void Run() {
        std::vector<char> buf(65536);
        while (!stop) {
            std::vector<pollfd> fds = {{listener, POLLIN, 0}, {wake[0], POLLIN, 0}};
            for (const Link& l : links) {
                // poll skips negative descriptors, so a closed side can keep its slot and links[i]
                // stays at slots 2 + 2i and 3 + 2i.
                fds.push_back({l.client, static_cast<short>(l.client >= 0 ? POLLIN : 0), 0});
                fds.push_back({l.server, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), 200) < 0) continue;
            if (fds[1].revents & POLLIN) {
                char c;
                // The pipe is non-blocking, so the read fails once it is empty and the loop ends
                // instead of hanging the thread.
                while (read(wake[0], &c, 1) > 0) {
                }
            }
            if (fds[0].revents & POLLIN) Accept();
            // Accept may just have added a link that was not polled. With one link there are 4
            // slots; a second would need slot 5, so it waits for the next round.
            for (std::size_t i = 0; i < links.size() && 2 + 2 * i + 1 < fds.size(); ++i) {
                Link& l = links[i];
                const pollfd& c = fds[2 + 2 * i];
                const pollfd& s = fds[2 + 2 * i + 1];
                if (l.client >= 0 && (c.revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = recv(l.client, buf.data(), buf.size(), 0);
                    if (n <= 0) {
                        CloseFd(l.client);
                        shutdown(l.server, SHUT_WR);
                        l.draining = true;
                    } else {
                        Forward(l, true, buf.data(), static_cast<std::size_t>(n));
                    }
                }
                if (l.server >= 0 && (s.revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = recv(l.server, buf.data(), buf.size(), 0);
                    if (n <= 0) {
                        CloseFd(l.server);
                        CloseFd(l.client);
                    } else if (!l.draining) {
                        Forward(l, false, buf.data(), static_cast<std::size_t>(n));
                    }
                }
            }
            // Done after the loop, because removing a link earlier would shift the others away
            // from their poll slots.
            std::erase_if(links, [](const Link& l) { return l.client < 0 && l.server < 0; });
        }
        for (Link& l : links) {
            CloseFd(l.client);
            CloseFd(l.server);
        }
    }
};

CutProxy::CutProxy(const std::string& serverHost, int serverPort)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.host = serverHost;
    s.serverPort = serverPort;
    s.listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof address;
    // The port in the address is still zero, so the system picks a free one and getsockname reads
    // it back.
    if (s.listener < 0 || bind(s.listener, reinterpret_cast<sockaddr*>(&address), len) != 0 ||
        listen(s.listener, 16) != 0 ||
        getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &len) != 0 ||
        pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("CutProxy: ") + std::strerror(errno));
    s.port = ntohs(address.sin_port);
    s.thread = std::thread([&s] { s.Run(); });
}

CutProxy::~CutProxy() {
    State& s = *state_;
    // Set before the wake byte is written, so the thread finds it when poll returns.
    s.stop = true;
    (void)!write(s.wake[1], "x", 1);
    s.thread.join();
    CloseFd(s.listener);
    CloseFd(s.wake[0]);
    CloseFd(s.wake[1]);
}

int CutProxy::Port() const {
    return state_->port;
}

void CutProxy::CutAtClientText(const std::string& marker, bool forward) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->marker = marker;
    state_->rule = forward ? Rule::TextForward : Rule::TextDrop;
}

void CutProxy::CutAfterBytes(long bytes) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->bytesLeft = bytes;
    state_->rule = Rule::Bytes;
}

void CutProxy::RefuseNew(bool refuse) {
    state_->refuse = refuse;
}

int CutProxy::Cuts() const {
    return state_->cuts;
}

long long CutProxy::BytesForwarded() const {
    return state_->forwarded;
}

}  // namespace kvtest
