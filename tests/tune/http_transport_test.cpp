// SPDX-License-Identifier: BSD-2-Clause
// The tuner's transport on its own, with limits small enough to reach in a
// test: a handler that answers "ok" (or waits first, to hold its
// connection), real loopback sockets on the client's side.

#include "tune/http_transport.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/tune/loopback_client.h"

namespace zidizaz::tune {
namespace {

using namespace std::chrono_literals;
using testing::Clock;
using testing::Reply;

// Answers every request "ok" and closes its connection.
bool answerOk(AnswerSink& sink) {
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    sink.write(answer.data(), answer.size());
    return false;
}

// A transport serving on a thread of its own for the life of the object.
class ServedTransport {
public:
    ServedTransport(const TransportLimits& limits, RequestHandler handler)
        : transport_(std::move(handler), limits, startPlainThread) {
        port_ = transport_.bind(0);
        serving_ = std::thread([this] { transport_.serve(); });
    }
    ~ServedTransport() {
        transport_.stop();
        serving_.join();
    }
    int port() const { return port_; }

private:
    HttpTransport transport_;
    int port_ = 0;
    std::thread serving_;
};

std::string requestFor(int port) {
    return "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
}

// A request whose bytes come one every 50 ms, for ever, is answered 408 once
// the whole-request time has passed since its first byte: not before, and
// not long after (the slow byte keeps no clock going).
TEST(HttpTransport, ARequestNotWholeInTimeIsAnswered408AtItsDeadline) {
    TransportLimits limits;
    limits.requestTime = 300ms;
    ServedTransport served(limits, [](const std::string&, bool, AnswerSink& sink) { return answerOk(sink); });
    ASSERT_GT(served.port(), 0);

    const int fd = testing::connectToLoopback(served.port());
    ASSERT_GE(fd, 0);
    std::atomic<bool> answered{false};
    const Clock::time_point firstByte = Clock::now();
    ASSERT_TRUE(testing::sendAll(fd, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
    std::thread trickle([&] {
        while (!answered) {
            std::this_thread::sleep_for(50ms);
            if (!answered && ::send(fd, "a", 1, MSG_NOSIGNAL) != 1) return;
        }
    });
    const Reply reply = testing::readReply(fd, false, firstByte + 5s);
    const Clock::duration waited = Clock::now() - firstByte;
    answered = true;
    trickle.join();
    ::close(fd);

    EXPECT_EQ(reply.status, 408) << reply.body;
    EXPECT_NE(reply.body.find("the request did not arrive whole within 300 ms of its first byte"), std::string::npos)
        << reply.body;
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
    EXPECT_GE(milliseconds, 300);
    // Room for a loaded machine, but far less than a second late.
    EXPECT_LT(milliseconds, 300 + 700);
}

// Held back until opened, so that requests stay with the answering threads.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    bool open = false;
};

// When every place holds a whole request being answered, there is no
// connection to close for a newcomer: it is answered 503 at once, and the
// requests held are answered as usual.
TEST(HttpTransport, ANewcomerIsAnswered503WhenEveryPlaceHoldsAWholeRequest) {
    TransportLimits limits;
    limits.connections = 2;
    limits.answeringThreads = 2;
    const auto gate = std::make_shared<Gate>();
    ServedTransport served(limits, [gate](const std::string&, bool, AnswerSink& sink) {
        std::unique_lock lock(gate->mutex);
        ++gate->entered;
        gate->changed.notify_all();
        // Not for ever: a test that fails before it opens the gate still ends.
        gate->changed.wait_for(lock, 20s, [&] { return gate->open; });
        lock.unlock();
        return answerOk(sink);
    });
    ASSERT_GT(served.port(), 0);

    std::vector<int> held;
    for (int i = 0; i < limits.connections; ++i) {
        held.push_back(testing::connectToLoopback(served.port()));
        ASSERT_GE(held.back(), 0);
        ASSERT_TRUE(testing::sendAll(held.back(), requestFor(served.port())));
    }
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, 10s, [&] { return gate->entered == limits.connections; }))
            << gate->entered << " of the requests reached the handler";
    }

    const int newcomer = testing::connectToLoopback(served.port());
    ASSERT_GE(newcomer, 0);
    const Reply refused = testing::readReply(newcomer, false, Clock::now() + 10s);
    ::close(newcomer);
    EXPECT_EQ(refused.status, 503);
    EXPECT_NE(refused.body.find("the server is answering as many connections as it holds; try again"), std::string::npos)
        << refused.body;

    {
        const std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->changed.notify_all();
    for (const int fd : held) {
        const Reply reply = testing::readReply(fd, false, Clock::now() + 10s);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, "ok");
        ::close(fd);
    }
    // With the places free again, the next comer is answered.
    EXPECT_EQ(testing::ask(served.port(), requestFor(served.port()), 10s).status, 200);
}

}  // namespace
}  // namespace zidizaz::tune
