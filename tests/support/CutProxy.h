// CutProxy: a TCP forwarder of the tests' own on 127.0.0.1, between a client (a driver) and a
// server, that cuts a connection at a chosen moment: the fault of a network or server that goes
// away in the middle of a conversation, made real for the client's socket.
//
// Every connection accepted is forwarded to the server byte for byte. One cut at a time can be
// armed; it applies to whichever forwarded connection meets it first, and is then spent:
//   CutAtClientText(marker, forward)  when bytes from the client hold marker (a protocol message
//        such as PostgreSQL's "COMMIT" query): with forward, they reach the server and the
//        connection is cut before any reply reaches the client; without, they never reach it;
//   CutAfterBytes(n)                  after n more bytes have passed either way.
// A cut closes the client's side at once. The server's side is closed for writing after what was
// forwarded, and read to its end, so that everything forwarded is delivered and nothing resets
// it: the server sees its client go away after the last forwarded byte.
// RefuseNew(true) closes each new connection as soon as it is accepted (no server to reach).
//
// Thread use: the forwarding runs on a thread of its own; the methods may be called from any.
#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace kvtest {

class CutProxy {
  public:
    CutProxy(const std::string& serverHost, int serverPort);
    ~CutProxy();
    CutProxy(const CutProxy&) = delete;
    CutProxy& operator=(const CutProxy&) = delete;

    int Port() const;

    void CutAtClientText(const std::string& marker, bool forward);
    void CutAfterBytes(long bytes);
    void RefuseNew(bool refuse);

    int Cuts() const;                  // cuts made so far
    long long BytesForwarded() const;  // both ways, every connection

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace kvtest
