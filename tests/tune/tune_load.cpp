// SPDX-License-Identifier: BSD-2-Clause
// `zidizaz tune` under load, as a hostile local user and a busy page would
// load it: the program starts the command on a clip it writes, then
//
//   1. asks for a page's worth of answers one at a time (the figures, the
//      filtered view and the source view for a new threshold), which gives
//      the memory one request at a time needs;
//   2. opens HOSTILE connections that never finish a request, half of them
//      sending a byte a second and half sending nothing, and keeps them open
//      (reopening any the server closes) for the rest of the run, while the
//      page asks again: each answer must come within PAGE_MS;
//   3. sends REQUESTS requests, AT_ONCE at a time, beside them: every one must
//      be answered 200, and the peak memory must stay within twice that of 1;
//   4. stops the server with SIGTERM, which must end it at once with status 0.
//
// It prints the peak memory and the times of the answers, and exits 1 when a
// check fails. A watchdog ends everything after five minutes.
//
//   tune_load ZIDIZAZ [--size WxH] [--threads N] [--requests N] [--at-once N]
//             [--hostile N] [--page-ms N] [--no-memory-target]

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/tune/loopback_client.h"

extern char** environ;

namespace zidizaz::tune::testing {
namespace {

using namespace std::chrono_literals;

struct Options {
    std::string zidizaz;
    int width = 1280;
    int height = 720;
    int threads = 0;  // the command's default
    int requests = 300;
    int atOnce = 32;
    int hostile = 100;
    int pageMs = 2000;
    bool memoryTarget = true;
};

Options parse(int argc, char** argv) {
    if (argc < 2) throw std::runtime_error("usage: tune_load ZIDIZAZ [options], see the source");
    Options options;
    options.zidizaz = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--no-memory-target") {
            options.memoryTarget = false;
            continue;
        }
        if (i + 1 >= argc) throw std::runtime_error(name + " needs a value");
        const std::string value = argv[++i];
        if (name == "--size") {
            if (std::sscanf(value.c_str(), "%dx%d", &options.width, &options.height) != 2) throw std::runtime_error("--size WxH");
        } else if (name == "--threads") {
            options.threads = std::stoi(value);
        } else if (name == "--requests") {
            options.requests = std::stoi(value);
        } else if (name == "--at-once") {
            options.atOnce = std::stoi(value);
        } else if (name == "--hostile") {
            options.hostile = std::stoi(value);
        } else if (name == "--page-ms") {
            options.pageMs = std::stoi(value);
        } else {
            throw std::runtime_error("unknown option " + name);
        }
    }
    return options;
}

// Two frames of 8x8 blocks of flat grey levels with a little noise: the
// filter has blocks to smooth, and no two thresholds give the same answer.
void writeClip(const std::string& path, int width, int height) {
    std::ofstream file(path, std::ios::binary);
    file << "YUV4MPEG2 W" << width << " H" << height << " F25:1 Ip A1:1 C420jpeg\n";
    std::mt19937 random(7);
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    std::vector<char> frame(static_cast<std::size_t>(width) * height + 2 * static_cast<std::size_t>(chromaWidth) * chromaHeight);
    for (int index = 0; index < 2; ++index) {
        std::vector<int> levels(static_cast<std::size_t>((width + 7) / 8) * ((height + 7) / 8));
        for (int& level : levels) level = 40 + static_cast<int>(random() % 170);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int level = levels[static_cast<std::size_t>(y / 8) * ((width + 7) / 8) + x / 8] + static_cast<int>(random() % 5);
                frame[static_cast<std::size_t>(y) * width + x] = static_cast<char>(level);
            }
        }
        std::fill(frame.begin() + static_cast<std::ptrdiff_t>(width) * height, frame.end(), static_cast<char>(128));
        file << "FRAME\n";
        file.write(frame.data(), static_cast<std::streamsize>(frame.size()));
    }
    if (!file) throw std::runtime_error("cannot write " + path);
}

struct Server {
    pid_t pid = -1;
    int port = 0;
    std::string base;  // "/TOKEN"
};

Server startServer(const Options& options, const std::string& clip) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> words = {options.zidizaz, "tune", clip, "--no-open"};
    if (options.threads != 0) words.insert(words.end(), {"--threads", std::to_string(options.threads)});
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    Server server;
    const int failed = posix_spawn(&server.pid, options.zidizaz.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (failed != 0) throw std::runtime_error("cannot start " + options.zidizaz + ": " + std::strerror(failed));
    std::string printed;
    char buffer[4096];
    std::size_t at = std::string::npos;
    while ((at = printed.find("http://127.0.0.1:")) == std::string::npos || printed.find('\n', at) == std::string::npos) {
        pollfd readable{out[0], POLLIN, 0};
        if (::poll(&readable, 1, 60000) <= 0) break;
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0) break;
        printed.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    if (at == std::string::npos) throw std::runtime_error("zidizaz tune printed no address: " + printed);
    server.port = std::stoi(printed.substr(at + 17));
    const std::size_t slash = printed.find('/', at + 17);
    server.base = printed.substr(slash, printed.find('/', slash + 1) - slash);
    return server;
}

// Kilobytes of the largest resident set the process has had.
long peakResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

struct Timings {
    std::mutex mutex;
    std::vector<double> milliseconds;
    int answered = 0;
    int failed = 0;
    std::string firstFailure;

    void add(const std::string& what, const Reply& reply, Clock::duration took, bool inTime) {
        const std::lock_guard lock(mutex);
        milliseconds.push_back(std::chrono::duration<double, std::milli>(took).count());
        if (reply.status == 200 && inTime) {
            ++answered;
            return;
        }
        if (failed++ == 0) {
            firstFailure = what + ": " +
                           (reply.status == 0 ? std::string("no answer") : "status " + std::to_string(reply.status)) +
                           " after " + std::to_string(static_cast<long>(milliseconds.back())) + " ms";
        }
    }
    std::string summary() {
        const std::lock_guard lock(mutex);
        if (milliseconds.empty()) return "none";
        std::vector<double> sorted = milliseconds;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&](double share) { return sorted[static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1))]; };
        char text[160];
        std::snprintf(text, sizeof text, "%zu answers, median %.1f ms, 95th percentile %.1f ms, longest %.1f ms",
                      sorted.size(), at(0.5), at(0.95), sorted.back());
        return text;
    }
};

// The requests a page makes when a control changes.
std::vector<std::string> pageChange(const Server& server, int step) {
    const std::string query = "frame=" + std::to_string(step % 2) + "&threshold=" + std::to_string(20 + step % 160);
    return {server.base + "/api/figures?" + query, server.base + "/api/view?view=filtered&" + query,
            server.base + "/api/view?view=source&frame=" + std::to_string(step % 2)};
}

void askTimed(const Server& server, const std::string& target, std::chrono::milliseconds patience, Timings& timings) {
    const Clock::time_point start = Clock::now();
    const Reply reply = get(server.port, target, patience);
    const Clock::duration took = Clock::now() - start;
    timings.add(target, reply, took, took <= patience);
}

// Connections that take a place at the server and never finish a request.
class HostileClients {
public:
    HostileClients(int port, int count) : port_(port), count_(count) {
        if (count_ > 0) thread_ = std::thread([this] { run(); });
    }
    ~HostileClients() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int reopened() const { return reopened_; }

private:
    struct Connection {
        int fd = -1;
        bool slow = false;
        std::size_t sent = 0;
        Clock::time_point next;
    };

    void open(Connection& connection) {
        // Back at once, as a determined client would be, but not in a tight
        // loop that would only measure how fast this machine connects.
        std::this_thread::sleep_for(1ms);
        connection.fd = connectToLoopback(port_);
        connection.sent = 0;
        connection.next = Clock::now() + 1s;
    }

    void run() {
        // Never finished: a header line that goes on for ever.
        const std::string slowRequest = "GET /" + std::string(32, '0') + "/ HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        std::vector<Connection> connections(static_cast<std::size_t>(count_));
        for (std::size_t i = 0; i < connections.size(); ++i) {
            connections[i].slow = i % 2 == 0;
            open(connections[i]);
        }
        while (!stop_) {
            std::vector<pollfd> watched;
            for (const Connection& connection : connections) watched.push_back({connection.fd, POLLIN, 0});
            ::poll(watched.data(), watched.size(), 100);
            const Clock::time_point now = Clock::now();
            for (std::size_t i = 0; i < connections.size(); ++i) {
                Connection& connection = connections[i];
                bool closed = connection.fd < 0;
                if (!closed && (watched[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                    // Whatever the server says (a 408, say), the connection is done.
                    closed = true;
                }
                if (!closed && connection.slow && now >= connection.next) {
                    const char byte = connection.sent < slowRequest.size() ? slowRequest[connection.sent] : 'a';
                    closed = ::send(connection.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1;
                    ++connection.sent;
                    connection.next = now + 1s;
                }
                if (closed) {
                    if (connection.fd >= 0) ::close(connection.fd);
                    ++reopened_;
                    open(connection);
                }
            }
        }
        for (const Connection& connection : connections) {
            if (connection.fd >= 0) ::close(connection.fd);
        }
    }

    int port_;
    int count_;
    std::atomic<bool> stop_{false};
    std::atomic<int> reopened_{0};
    std::thread thread_;
};

int run(const Options& options) {
    const std::filesystem::path work = std::filesystem::temp_directory_path() / ("zidizaz-tune-load-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    const std::string clip = (work / "clip.y4m").string();
    writeClip(clip, options.width, options.height);
    const Server server = startServer(options, clip);
    static pid_t watched = server.pid;
    std::signal(SIGALRM, [](int) {
        ::kill(watched, SIGKILL);
        static const char message[] = "tune_load: still running after five minutes; stopped\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
        std::_Exit(1);
    });
    ::alarm(300);
    bool ok = true;
    const auto check = [&](bool holds, const std::string& failure) {
        if (!holds) {
            std::printf("FAILED: %s\n", failure.c_str());
            ok = false;
        }
    };
    std::printf("zidizaz tune on %dx%d, %s threads\n", options.width, options.height,
                options.threads == 0 ? "all" : std::to_string(options.threads).c_str());

    Timings alone;
    for (int step = 0; step < 10; ++step) {
        for (const std::string& target : pageChange(server, step)) askTimed(server, target, 30s, alone);
        if (step == 0) std::printf("after the first change of a control: peak memory %ld MB\n", peakResidentKb(server.pid) / 1024);
    }
    const long alonePeak = peakResidentKb(server.pid);
    std::printf("one at a time: %s; peak memory %ld MB\n", alone.summary().c_str(), alonePeak / 1024);
    check(alone.failed == 0, "one at a time: " + alone.firstFailure);

    {
        HostileClients hostile(server.port, options.hostile);
        if (options.hostile > 0) {
            // The slow ones have sent a few bytes, the idle ones have waited.
            std::this_thread::sleep_for(3s);
            Timings page;
            const auto patience = std::chrono::milliseconds(options.pageMs);
            for (int step = 0; step < 10; ++step) {
                for (const std::string& target : pageChange(server, 100 + step)) askTimed(server, target, patience, page);
                std::this_thread::sleep_for(200ms);
            }
            std::printf("the page beside %d connections that never finish a request: %s\n", options.hostile,
                        page.summary().c_str());
            check(page.failed == 0, "beside the slow and idle connections (" + std::to_string(page.failed) +
                                        " of the page's requests not answered within " + std::to_string(options.pageMs) +
                                        " ms): " + page.firstFailure);
        }

        Timings load;
        std::atomic<int> next{0};
        std::vector<std::thread> askers;
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < options.atOnce; ++i) {
            askers.emplace_back([&] {
                for (int n; (n = next++) < options.requests;) {
                    const std::vector<std::string> change = pageChange(server, 200 + n / 3);
                    askTimed(server, change[static_cast<std::size_t>(n % 3)], 60s, load);
                }
            });
        }
        for (std::thread& asker : askers) asker.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const long loadPeak = peakResidentKb(server.pid);
        std::printf("%d requests, %d at a time, in %.1f s: %s; peak memory %ld MB (%.2f times one at a time)\n",
                    options.requests, options.atOnce, seconds, load.summary().c_str(), loadPeak / 1024,
                    static_cast<double>(loadPeak) / static_cast<double>(alonePeak));
        check(load.failed == 0, std::to_string(load.failed) + " of the requests under load not answered 200: " + load.firstFailure);
        if (options.memoryTarget) {
            check(loadPeak <= 2 * alonePeak, "the peak memory under load is more than twice that of one request at a time");
        }
        if (options.hostile > 0) std::printf("the server closed %d of the hostile connections\n", hostile.reopened());

        // Stopped while the hostile connections are still open.
        ::kill(server.pid, SIGTERM);
        int status = 0;
        const Clock::time_point stopping = Clock::now();
        pid_t ended = 0;
        while ((ended = ::waitpid(server.pid, &status, WNOHANG)) == 0 && Clock::now() - stopping < 10s) {
            std::this_thread::sleep_for(10ms);
        }
        if (ended == 0) {
            ::kill(server.pid, SIGKILL);
            ::waitpid(server.pid, &status, 0);
        }
        const double stopMs = std::chrono::duration<double, std::milli>(Clock::now() - stopping).count();
        std::printf("stopped by SIGTERM in %.0f ms\n", stopMs);
        check(ended != 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0,
              "SIGTERM did not end the server within 10 s with status 0");
    }
    std::filesystem::remove_all(work);
    std::printf(ok ? "all checks held\n" : "some checks failed\n");
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace zidizaz::tune::testing

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        return zidizaz::tune::testing::run(zidizaz::tune::testing::parse(argc, argv));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tune_load: %s\n", error.what());
        return 1;
    }
}
