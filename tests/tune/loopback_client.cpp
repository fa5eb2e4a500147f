// SPDX-License-Identifier: BSD-2-Clause
#include "tests/tune/loopback_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace zidizaz::tune::testing {

// Makes one HTTP exchange per connection over IPv4 loopback with blocking sockets. A request
// passes from get to ask, which connects, sends, reads and closes; the lower steps can also be
// used alone, and then the caller owns the descriptor and must close it. Failures come back as
// values: -1, false, or a Reply whose status is still 0.
int connectToLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, so the loop drops what went out and repeats.
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the process.
        const ssize_t put = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

Reply readReply(int fd, bool toHead, Clock::time_point deadline) {
    std::string answer;
    char buffer[65536];
    std::size_t expected = std::string::npos;
    while (expected == std::string::npos || answer.size() < expected) {
        // Recomputed each round, so a server that trickles bytes cannot stretch the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd readable{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) <= 0) break;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(got));
        const std::size_t headEnd = answer.find("\r\n\r\n");
        // Runs once, when the blank line arrives. With "HTTP/1.1 200 OK" and "Content-Length: 64"
        // as the whole head, headEnd is 35 and expected is 35 + 4 + 64 = 103. A match past headEnd
        // lies in the body and is ignored.
        if (expected == std::string::npos && headEnd != std::string::npos) {
            const std::size_t length = answer.find("Content-Length: ");
            const std::size_t body =
                toHead || length == std::string::npos || length > headEnd ? 0 : std::strtoul(answer.c_str() + length + 16, nullptr, 10);
            expected = headEnd + 4 + body;
        }
    }
    Reply reply;
    const std::size_t headEnd = answer.find("\r\n\r\n");
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) return reply;
    if (expected != std::string::npos && answer.size() < expected) return reply;  // cut short
    reply.status = std::atoi(answer.c_str() + 9);
    reply.headers = answer.substr(0, headEnd);
    reply.body = answer.substr(headEnd + 4, expected == std::string::npos ? std::string::npos : expected - headEnd - 4);
    return reply;
}

Reply ask(int port, const std::string& request, std::chrono::milliseconds patience) {
    // Taken before connecting, so connecting and sending use up patience too.
    const Clock::time_point deadline = Clock::now() + patience;
    const int fd = connectToLoopback(port);
    if (fd < 0) return {};
    sendAll(fd, request);
    const Reply reply = readReply(fd, request.rfind("HEAD ", 0) == 0, deadline);
    ::close(fd);
    return reply;
}

Reply get(int port, const std::string& target, std::chrono::milliseconds patience) {
    return ask(port,
               "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n",
               patience);
}

}  // namespace zidizaz::tune::testing
