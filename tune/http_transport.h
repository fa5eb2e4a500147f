// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The tuner's connections on the loopback interface: taking them, reading
// each request's head, and handing whole heads to a few answering threads.
//
// One thread (the one in serve()) waits on every connection at once and
// reads heads as their bytes arrive, with the limits of request_head.h. So a
// client that sends slowly, or opens a connection and sends nothing, holds
// no thread, only one of `connections` places, and none holds it for long:
//   - a request must arrive whole within `requestTime` of its first byte
//     (or it is answered 408 and the connection closed);
//   - a connection on which no request has begun is closed after `idleTime`
//     (a new one as much as one kept alive after an answer);
//   - an answer whose bytes the client does not take for `writeStall` is
//     abandoned with its connection.
// When every place is taken, a new connection takes the place of the one
// that has waited longest without a whole request. The page's requests come
// whole at once, so they are answered whatever other clients hold.
//
// The answering threads are started with the transport and kept for its
// life; stop() ends serve() and breaks off the answers being written, so
// that the server stops at once whatever its clients do.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tune/request_head.h"
#include "tune/thread_starter.h"

namespace zidizaz::tune {

struct TransportLimits {
    int connections = 64;       // held at once
    int answeringThreads = 4;   // requests answered at once
    int requestsPerConnection = 100;
    std::chrono::milliseconds requestTime{5000};
    std::chrono::milliseconds idleTime{5000};
    std::chrono::milliseconds writeStall{5000};
};

// Where the bytes of an answer go.
class AnswerSink {
public:
    // False once the connection is broken (the rest of the answer is lost).
    virtual bool write(const char* bytes, std::size_t size) = 0;

protected:
    ~AnswerSink() = default;
};

// Answers the request of which `head` is the whole head (as readRequestHead
// hands it on) into `sink`, closing the connection with it when `last` is
// set, and tells whether the connection carries on (false after an answer
// that closes it).
using RequestHandler = std::function<bool(const std::string& head, bool last, AnswerSink& sink)>;

class HttpTransport {
public:
    // Starts the answering threads through `startThread`; throws what it
    // throws, with none of them left running.
    HttpTransport(RequestHandler handler, const TransportLimits& limits, const ThreadStarter& startThread);
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // Listens on 127.0.0.1:port, or on a free port the system chooses for 0;
    // returns the port, or 0 (errno set) when it cannot.
    int bind(int port);
    // Serves until stop() is called; returns at once when it was.
    void serve();
    // From any thread, before serve() as well as during it.
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    struct Connection;

    void accept(Clock::time_point now, Clock::time_point& acceptAgain);
    bool makeRoom();
    // Both may hand the connection on to an answering thread (`slot` then
    // holds nothing) or close it (its socket is then -1).
    void receive(std::unique_ptr<Connection>& slot, Clock::time_point now);
    void look(std::unique_ptr<Connection>& slot, Clock::time_point now);
    void refuse(Connection& connection, int status, const std::string& reason, Clock::time_point now);
    void expire(Connection& connection, Clock::time_point now);
    Clock::time_point deadline(const Connection& connection) const;
    void close(Connection& connection);
    void answerRequests();
    void wake();

    RequestHandler handler_;
    TransportLimits limits_;
    int listening_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::vector<std::unique_ptr<Connection>> waiting_;  // the serving thread's own

    std::mutex mutex_;
    std::condition_variable work_;
    bool stopping_ = false;
    int open_ = 0;  // connections held, wherever they are
    std::deque<std::unique_ptr<Connection>> requests_;   // whole heads waiting for a thread
    std::vector<std::unique_ptr<Connection>> returned_;  // answered, to wait for their next request
    std::set<int> answering_;                            // sockets being answered on
    std::vector<std::thread> answerers_;
};

}  // namespace zidizaz::tune
