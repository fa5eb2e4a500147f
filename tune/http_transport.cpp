// SPDX-License-Identifier: BSD-2-Clause
#include "tune/http_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

namespace zidizaz::tune {
namespace {

using Clock = std::chrono::steady_clock;

// After a refusal, what the client still sends is read and dropped for this
// long before the connection is closed: closed with unread bytes, it would
// be reset, and the reset can overtake the refusal on its way.
constexpr std::chrono::milliseconds kLingerTime{1000};
// When the process has no descriptor left for a new connection, accepting
// waits this long (the connection waits in the listening queue).
constexpr std::chrono::milliseconds kAcceptPause{100};
// Connections taken at a time before the ones already open are read again.
constexpr int kAcceptBatch = 16;
// An answer's small writes (its status line and headers, a short body) go
// out together, in one packet.
constexpr std::size_t kWriteBuffer = 64 * 1024;

int millisecondsUntil(Clock::time_point when, Clock::time_point now) {
    if (when <= now) return 0;
    // Rounded up, so that a wait never ends just before its deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count() + 1;
    return static_cast<int>(std::min<long long>(left, INT_MAX));
}

class SocketSink final : public AnswerSink {
public:
    SocketSink(int socket, std::chrono::milliseconds stall) : socket_(socket), stall_(stall) {}

    bool write(const char* bytes, std::size_t size) override {
        if (broken_) return false;
        if (pending_.size() + size <= kWriteBuffer) {
            pending_.append(bytes, size);
            return true;
        }
        if (!flush()) return false;
        if (size <= kWriteBuffer) {
            pending_.append(bytes, size);
            return true;
        }
        return send(bytes, size);
    }
    bool flush() {
        const bool sent = send(pending_.data(), pending_.size());
        pending_.clear();
        return sent;
    }

private:
    bool send(const char* bytes, std::size_t size) {
        while (!broken_ && size > 0) {
            const ssize_t put = ::send(socket_, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put > 0) {
                bytes += put;
                size -= static_cast<std::size_t>(put);
            } else if (put < 0 && errno == EINTR) {
                continue;
            } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd writable{socket_, POLLOUT, 0};
                // Not taken for so long: the client is gone or holding the
                // answering thread on purpose.
                if (::poll(&writable, 1, static_cast<int>(stall_.count())) == 0) broken_ = true;
            } else {
                broken_ = true;
            }
        }
        return !broken_;
    }

    int socket_;
    std::chrono::milliseconds stall_;
    std::string pending_;
    bool broken_ = false;
};

}  // namespace

struct HttpTransport::Connection {
    int socket = -1;
    std::string received;    // since the end of the last request
    Clock::time_point since; // opened, answered, or the first byte of a request came
    bool begun = false;      // a byte of a request has come
    bool lingering = false;  // refused: what comes is dropped until it closes
    int answered = 0;
    HeadReading request;     // whole, waiting for or being answered
};

HttpTransport::HttpTransport(RequestHandler handler, const TransportLimits& limits, const ThreadStarter& startThread)
    : handler_(std::move(handler)), limits_(limits) {
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot make the server's wake pipe");
    }
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    try {
        for (int i = 0; i < limits_.answeringThreads; ++i) answerers_.push_back(startThread([this] { answerRequests(); }));
    } catch (...) {
        stop();
        for (std::thread& answerer : answerers_) answerer.join();
        ::close(wakeRead_);
        ::close(wakeWrite_);
        throw;
    }
}

HttpTransport::~HttpTransport() {
    stop();
    for (std::thread& answerer : answerers_) answerer.join();
    for (const auto& connection : requests_) close(*connection);
    for (const auto& connection : returned_) close(*connection);
    for (const auto& connection : waiting_) {
        if (connection) close(*connection);
    }
    if (listening_ >= 0) ::close(listening_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

int HttpTransport::bind(int port) {
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listening < 0) return 0;
    // Another process may not take the port beside this one (SO_REUSEPORT
    // would let it); REUSEADDR only lets a restarted server have it back.
    const int yes = 1;
    ::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listening, SOMAXCONN) != 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        ::close(listening);
        errno = error;
        return 0;
    }
    if (listening_ >= 0) ::close(listening_);
    listening_ = listening;
    return ntohs(address.sin_port);
}

void HttpTransport::serve() {
    std::vector<pollfd> watched;
    Clock::time_point acceptAgain{};
    const auto sweep = [&] {
        waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                      [](const std::unique_ptr<Connection>& connection) {
                                          return !connection || connection->socket < 0;
                                      }),
                       waiting_.end());
    };
    for (;;) {
        std::vector<std::unique_ptr<Connection>> answered;
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) break;
            answered.swap(returned_);
        }
        Clock::time_point now = Clock::now();
        for (std::unique_ptr<Connection>& connection : answered) {
            // The next request may have come with the last (pipelined).
            connection->since = now;
            connection->begun = !connection->received.empty();
            waiting_.push_back(std::move(connection));
            look(waiting_.back(), now);
        }
        for (std::unique_ptr<Connection>& connection : waiting_) {
            if (connection && connection->socket >= 0 && now >= deadline(*connection)) expire(*connection, now);
        }
        sweep();

        int timeout = -1;
        for (const std::unique_ptr<Connection>& connection : waiting_) {
            const int left = millisecondsUntil(deadline(*connection), now);
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        const bool accepting = now >= acceptAgain;
        if (!accepting) {
            const int left = millisecondsUntil(acceptAgain, now);
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        watched.clear();
        watched.push_back({wakeRead_, POLLIN, 0});
        watched.push_back({accepting ? listening_ : -1, POLLIN, 0});
        for (const std::unique_ptr<Connection>& connection : waiting_) watched.push_back({connection->socket, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) {
            // Out of memory for the poll, say: try again shortly.
            std::this_thread::sleep_for(kAcceptPause);
            continue;
        }
        now = Clock::now();
        if (watched[0].revents != 0) {
            char drained[64];
            while (::read(wakeRead_, drained, sizeof drained) > 0) {
            }
        }
        for (std::size_t i = 0, count = waiting_.size(); i < count; ++i) {
            if (watched[i + 2].revents != 0) receive(waiting_[i], now);
        }
        if ((watched[1].revents & POLLIN) != 0) accept(now, acceptAgain);
        sweep();
    }
    for (const std::unique_ptr<Connection>& connection : waiting_) {
        if (connection) close(*connection);
    }
    waiting_.clear();
    // Later clients are refused at once, not left in the listening queue.
    if (listening_ >= 0) ::close(listening_);
    listening_ = -1;
}

void HttpTransport::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        // Answers being written end now, however slowly their clients read.
        for (const int socket : answering_) ::shutdown(socket, SHUT_RDWR);
    }
    work_.notify_all();
    wake();
}

void HttpTransport::wake() {
    const char byte = 0;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &byte, 1);
}

void HttpTransport::accept(Clock::time_point now, Clock::time_point& acceptAgain) {
    // A few at a time: clients that reconnect as fast as their connections
    // are closed could otherwise keep this loop going for ever, and the
    // heads that have come would never be read.
    for (int batch = 0; batch < kAcceptBatch; ++batch) {
        const int socket = ::accept4(listening_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) acceptAgain = now + kAcceptPause;
            return;
        }
        const int yes = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        bool full = false;
        {
            const std::lock_guard lock(mutex_);
            full = open_ >= limits_.connections;
        }
        if (full && !makeRoom()) {
            // Every place holds a request being answered or about to be.
            const std::string answer = refusalAnswer(503, "the server is answering as many connections as it holds; try again");
            [[maybe_unused]] const ssize_t sent = ::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(socket);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        connection->since = now;
        {
            const std::lock_guard lock(mutex_);
            ++open_;
        }
        waiting_.push_back(std::move(connection));
        // A page sends its request as it connects: read at once, it is
        // whole and no longer among the connections that may be closed.
        receive(waiting_.back(), now);
    }
}

bool HttpTransport::makeRoom() {
    // A refused connection first, then the one that has waited longest.
    Connection* chosen = nullptr;
    for (const std::unique_ptr<Connection>& connection : waiting_) {
        if (!connection || connection->socket < 0) continue;
        if (chosen == nullptr || (connection->lingering && !chosen->lingering) ||
            (connection->lingering == chosen->lingering && connection->since < chosen->since)) {
            chosen = connection.get();
        }
    }
    if (chosen == nullptr) return false;
    close(*chosen);
    return true;
}

void HttpTransport::receive(std::unique_ptr<Connection>& slot, Clock::time_point now) {
    if (!slot || slot->socket < 0) return;
    Connection& connection = *slot;
    char buffer[16384];
    // Never more than one byte past the limit is kept: enough to know it is past.
    const std::size_t room =
        connection.lingering ? sizeof buffer : std::min(sizeof buffer, kMaxHeadBytes + 1 - std::min(connection.received.size(), kMaxHeadBytes));
    const ssize_t got = ::recv(connection.socket, buffer, room, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (got <= 0) {
        close(connection);
        return;
    }
    if (connection.lingering) return;
    if (!connection.begun) {
        connection.begun = true;
        connection.since = now;
    }
    const std::size_t before = connection.received.size();
    connection.received.append(buffer, static_cast<std::size_t>(got));
    // A head can only be whole, or refused, once a line has ended or a limit is passed.
    const std::size_t after = connection.received.size();
    if (std::memchr(buffer, '\n', static_cast<std::size_t>(got)) != nullptr ||
        (before <= kMaxRequestLineBytes && after > kMaxRequestLineBytes) || after > kMaxHeadBytes) {
        look(slot, now);
    }
}

void HttpTransport::look(std::unique_ptr<Connection>& slot, Clock::time_point now) {
    Connection& connection = *slot;
    HeadReading reading = readRequestHead(connection.received);
    switch (reading.outcome) {
        case HeadReading::Outcome::kIncomplete:
            return;
        case HeadReading::Outcome::kRefused:
            refuse(connection, reading.status, reading.reason, now);
            return;
        case HeadReading::Outcome::kComplete:
            connection.request = std::move(reading);
            {
                const std::lock_guard lock(mutex_);
                requests_.push_back(std::move(slot));
            }
            work_.notify_one();
            return;
    }
}

void HttpTransport::refuse(Connection& connection, int status, const std::string& reason, Clock::time_point now) {
    const std::string answer = refusalAnswer(status, reason);
    // The connection has sent nothing it is waiting for, so its send buffer has room.
    [[maybe_unused]] const ssize_t sent = ::send(connection.socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(connection.socket, SHUT_WR);
    connection.lingering = true;
    connection.since = now;
    connection.received.clear();
    connection.received.shrink_to_fit();
}

void HttpTransport::expire(Connection& connection, Clock::time_point now) {
    if (connection.lingering || !connection.begun) {
        close(connection);
    } else {
        refuse(connection, 408,
               "the request did not arrive whole within " + std::to_string(limits_.requestTime.count()) +
                   " ms of its first byte",
               now);
    }
}

HttpTransport::Clock::time_point HttpTransport::deadline(const Connection& connection) const {
    if (connection.lingering) return connection.since + kLingerTime;
    return connection.since + (connection.begun ? limits_.requestTime : limits_.idleTime);
}

void HttpTransport::close(Connection& connection) {
    if (connection.socket < 0) return;
    ::close(connection.socket);
    connection.socket = -1;
    const std::lock_guard lock(mutex_);
    --open_;
}

void HttpTransport::answerRequests() {
    for (;;) {
        std::unique_ptr<Connection> connection;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [&] { return stopping_ || !requests_.empty(); });
            if (stopping_) return;
            connection = std::move(requests_.front());
            requests_.pop_front();
            answering_.insert(connection->socket);
        }
        SocketSink sink(connection->socket, limits_.writeStall);
        const bool last = ++connection->answered >= limits_.requestsPerConnection;
        bool carriesOn = false;
        try {
            carriesOn = handler_(connection->request.head, last, sink) && !last;
        } catch (...) {
            // The handler answers its own failures; one that escapes it
            // (no memory left, say) ends the connection, not the server.
        }
        carriesOn = sink.flush() && carriesOn;
        {
            const std::lock_guard lock(mutex_);
            answering_.erase(connection->socket);
            if (carriesOn && !stopping_) {
                connection->received.erase(0, connection->request.length);
                connection->request = HeadReading{};
                returned_.push_back(std::move(connection));
            }
        }
        if (connection) {
            close(*connection);
        } else {
            wake();
        }
    }
}

}  // namespace zidizaz::tune
