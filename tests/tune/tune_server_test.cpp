// SPDX-License-Identifier: BSD-2-Clause
// The tuner's HTTP interface, served in this process over a small blocky clip
// and asked over real sockets: what it answers to good requests, what it
// refuses and with which message, and that the filtered frame it returns is
// the command's output for that frame and those settings.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/input/y4m_clip.h"
#include "tests/cli/command_runner.h"
#include "tune/frame_renderer.h"
#include "tune/tune_server.h"

namespace zidizaz::tune {
namespace {

using cli::testing::CommandResult;
using cli::testing::runShell;
using cli::testing::ScratchDirectory;

constexpr char kToken[] = "00112233445566778899aabbccddeeff";

struct Reply {
    int status = 0;
    std::string headers;
    std::string body;
};

// One request as written, over a fresh connection to 127.0.0.1:port.
Reply ask(int port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Reply reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return reply;
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t put = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (put <= 0) break;
        sent += static_cast<std::size_t>(put);
    }
    // Read up to the end of the answer: its headers, then Content-Length bytes (none for HEAD).
    std::string answer;
    char buffer[65536];
    std::size_t expected = std::string::npos;
    while (expected == std::string::npos || answer.size() < expected) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(got));
        const std::size_t headersEnd = answer.find("\r\n\r\n");
        if (expected == std::string::npos && headersEnd != std::string::npos) {
            const std::size_t length = answer.find("Content-Length: ");
            const std::size_t body = request.rfind("HEAD ", 0) == 0 || length == std::string::npos || length > headersEnd
                                         ? 0
                                         : std::stoul(answer.substr(length + 16));
            expected = headersEnd + 4 + body;
        }
    }
    ::close(fd);
    const std::size_t end = answer.find("\r\n\r\n");
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return reply;
    reply.status = std::stoi(answer.substr(9, 3));
    reply.headers = answer.substr(0, end);
    reply.body = answer.substr(end + 4);
    return reply;
}

class TuneServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        directory_ = std::make_unique<ScratchDirectory>();
        // Three frames of the photograph at MPEG-2's coarsest quantiser: real blocks.
        const CommandResult made = runShell(
            "ffmpeg -v error -y -loop 1 -i \"$SAMPLES/astronaut.png\" -frames:v 3 "
            "-vf \"crop=72:40:x='150+n*3':y=200,format=yuv420p\" -c:v mpeg2video -q:v 31 -qmin 31 clip.m2v && "
            "ffmpeg -v error -y -i clip.m2v -f yuv4mpegpipe clip.y4m",
            directory_->path());
        ASSERT_EQ(made.status, 0) << made.stderrText;
        clip_ = std::make_unique<cli::Y4mClip>(directory_->file("clip.y4m"));
        renderer_ = std::make_unique<FrameRenderer>(*clip_, 2);
        server_ = std::make_unique<TuneServer>(*renderer_, StartingPoint{}, kToken);
        port_ = server_->bind(0);
        serving_ = std::thread([] { server_->serve(); });
        // Connections wait in the socket's queue, but only a running server takes them.
        for (int i = 0; i < 200 && get(at("/api/clip")).status != 200; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    static void TearDownTestSuite() {
        if (server_) server_->stop();
        if (serving_.joinable()) serving_.join();
        server_.reset();
        renderer_.reset();
        clip_.reset();
        directory_.reset();
    }

    static Reply get(const std::string& path, const std::string& host = "") {
        return ask(port_, "GET " + path + " HTTP/1.1\r\nHost: " + (host.empty() ? "127.0.0.1:" + std::to_string(port_) : host) +
                              "\r\nConnection: close\r\n\r\n");
    }
    static std::string at(const std::string& path) { return "/" + std::string(kToken) + path; }

    static std::unique_ptr<ScratchDirectory> directory_;
    static std::unique_ptr<cli::Y4mClip> clip_;
    static std::unique_ptr<FrameRenderer> renderer_;
    static std::unique_ptr<TuneServer> server_;
    static std::thread serving_;
    static int port_;
};

std::unique_ptr<ScratchDirectory> TuneServerTest::directory_;
std::unique_ptr<cli::Y4mClip> TuneServerTest::clip_;
std::unique_ptr<FrameRenderer> TuneServerTest::renderer_;
std::unique_ptr<TuneServer> TuneServerTest::server_;
std::thread TuneServerTest::serving_;
int TuneServerTest::port_ = 0;

TEST_F(TuneServerTest, AnswersThePageAndRefusesEveryBadRequestWithItsReason) {
    const std::string port = std::to_string(port_);
    const std::string clipPath = directory_->file("clip.y4m");
    struct Case {
        const char* name;
        std::string request;  // "GET /path" or a whole request
        std::string host;     // "" for 127.0.0.1:PORT
        int status;
        std::string part;     // expected in the body ("" for none)
    };
    const std::string other = "/ffeeddccbbaa99887766554433221100";
    const Case cases[] = {
        {"the page", "GET " + at("/"), "", 200, "<title>zidizaz tune</title>"},
        {"its script", "GET " + at("/tune.js"), "", 200, "api/figures"},
        {"its style", "GET " + at("/tune.css"), "", 200, "#stage"},
        {"the page by name", "GET " + at("/index.html"), "", 200, "<title>"},
        {"the clip", "GET " + at("/api/clip"), "", 200, "\"width\":72,\"height\":40,\"frames\":3"},
        {"figures", "GET " + at("/api/figures?frame=2&strength=80&threshold=60&mode=1"), "", 200,
         "\"command\":\"zidizaz --strength 80 --threshold 60 --mode 1 " + clipPath + " -o " +
             directory_->file("clip-filtered.y4m") + "\""},
        {"figures with the high band", "GET " + at("/api/figures?high-band=1"), "", 200, "--mode 0 --high-band "},
        {"the editor's values", "GET " + at("/api/figures?threshold=-1&strength=200"), "", 200,
         "\"editor\":\"強度 200, 閾値 -1, mode 0, 高域確認 off, マークのみ off\""},
        {"nothing smoothed", "GET " + at("/api/figures?threshold=0"), "", 200, "\"smoothedShare\":0,"},
        {"a view", "GET " + at("/api/view?view=mask&frame=1"), "", 200, ""},
        {"HEAD", "HEAD " + at("/api/clip"), "", 200, ""},
        {"localhost", "GET " + at("/"), "localhost:" + port, 200, "<title>"},
        {"without the slash", "GET /" + std::string(kToken), "", 308, ""},

        {"no token", "GET /", "", 403, "lacks the token; open the address that zidizaz tune printed"},
        {"no token, an API path", "GET /api/clip", "", 403, "lacks the token"},
        {"another token", "GET " + other + "/api/clip", "", 403, "lacks the token"},
        {"the token and more", "GET " + at("0/api/clip"), "", 403, "lacks the token"},
        {"half the token", "GET /0011223344556677/", "", 403, "lacks the token"},
        {"the token in the query", "GET /api/clip?token=" + std::string(kToken), "", 403, "lacks the token"},
        {"another site's name", "GET " + at("/api/clip"), "attacker.example:" + port, 403,
         "answers only requests for 127.0.0.1:" + port + " (Host was 'attacker.example:" + port + "')"},
        {"another port", "GET " + at("/api/clip"), "127.0.0.1:1", 403, "answers only requests for 127.0.0.1:"},
        {"no port", "GET " + at("/api/clip"), "127.0.0.1", 403, "answers only requests for"},
        {"POST", "POST " + at("/api/figures"), "", 405, "POST is not served here"},
        {"DELETE", "DELETE " + at("/"), "", 405, "DELETE is not served here"},
        {"an unknown page", "GET " + at("/secret.txt"), "", 404, "no such page: /secret.txt"},
        {"a way out", "GET " + at("/../../etc/passwd"), "", 404, "no such page"},
        {"an unknown API", "GET " + at("/api/frames"), "", 404, "no such page: /api/frames"},

        {"a frame beyond the end", "GET " + at("/api/view?frame=3"), "", 400,
         "frame 3 is beyond the end: the clip has 3 frames, 0 to 2"},
        {"a frame far beyond", "GET " + at("/api/figures?frame=9223372036854775807"), "", 400, "is beyond the end"},
        {"a negative frame", "GET " + at("/api/view?frame=-1"), "", 400, "frame: frames count from 0, -1 is negative"},
        {"a frame that is no number", "GET " + at("/api/view?frame=abc"), "", 400, "frame: 'abc' is not a whole number"},
        {"a frame with a sign", "GET " + at("/api/view?frame=%2B1"), "", 400, "frame: '+1' is not a whole number"},
        {"a frame in exponent form", "GET " + at("/api/view?frame=1e1"), "", 400, "frame: '1e1' is not a whole number"},
        {"an empty frame", "GET " + at("/api/view?frame="), "", 400, "frame: '' is not a whole number"},
        {"a number too long", "GET " + at("/api/view?frame=99999999999999999999"), "", 400, "is not a whole number"},
        {"strength too high", "GET " + at("/api/view?strength=201"), "", 400, "strength: 201 is outside -1 to 200"},
        {"threshold too low", "GET " + at("/api/figures?threshold=-2"), "", 400, "threshold: -2 is outside -1 to 200"},
        {"mode too high", "GET " + at("/api/view?mode=3"), "", 400, "mode: 3 is outside 0 to 2"},
        {"a fraction", "GET " + at("/api/view?threshold=1.5"), "", 400, "threshold: '1.5' is not a whole number"},
        {"high band neither on nor off", "GET " + at("/api/view?high-band=yes"), "", 400,
         "high-band: 'yes' is neither 0 nor 1"},
        {"an unknown view", "GET " + at("/api/view?view=x-ray"), "", 400,
         "view: 'x-ray' is not one of source, filtered, difference, mask, high-band"},
        {"a view for the figures", "GET " + at("/api/figures?view=mask"), "", 400, "unknown parameter 'view'"},
        {"an unknown parameter", "GET " + at("/api/view?colour=red"), "", 400, "unknown parameter 'colour'"},
        {"a parameter twice", "GET " + at("/api/view?frame=1&frame=2"), "", 400, "parameter 'frame' is given more than once"},
        {"control characters", "GET " + at("/api/view?view=%1b%5b31m"), "", 400, "view: '?[31m' is not one of"},
        {"parameters for the clip", "GET " + at("/api/clip?frame=1"), "", 400, "api/clip takes no parameters"},
    };
    for (const Case& c : cases) {
        const std::string host = c.host.empty() ? "127.0.0.1:" + port : c.host;
        const Reply reply = ask(port_, c.request + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
        EXPECT_NE(reply.body.find(c.part), std::string::npos) << c.name << ": " << reply.body;
        if (c.status >= 400) {
            EXPECT_NE(reply.headers.find("Content-Type: text/plain"), std::string::npos) << c.name;
        }
        EXPECT_NE(reply.headers.find("Cache-Control: no-store"), std::string::npos) << c.name;
        EXPECT_EQ(reply.headers.find("Access-Control-Allow-Origin"), std::string::npos) << c.name;
    }
    // Requests without a Host header, or that are no HTTP at all, do not stop it.
    EXPECT_EQ(ask(port_, "GET " + at("/api/clip") + " HTTP/1.0\r\n\r\n").status, 403);
    EXPECT_EQ(ask(port_, "\x16\x03\x01 hello\r\n\r\n").status, 400);
    EXPECT_EQ(get(at("/api/clip")).status, 200);
    // The page may load nothing from elsewhere, nor be framed.
    const Reply page = get(at("/"));
    EXPECT_NE(page.headers.find("Content-Security-Policy: default-src 'none'; script-src 'self'"), std::string::npos);
    EXPECT_NE(page.headers.find("frame-ancestors 'none'"), std::string::npos);
}

// The listening sockets of this port as the kernel lists them: the local
// addresses (hex, as /proc/net/tcp and tcp6 print them) of those in LISTEN.
std::vector<std::string> listeningAddresses(const char* table, int port) {
    std::ifstream lines(table);
    std::vector<std::string> addresses;
    std::string line;
    std::getline(lines, line);
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", static_cast<unsigned>(port));
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const std::size_t colon = local.rfind(':');
        if (state == "0A" && colon != std::string::npos && local.substr(colon) == wanted) {
            addresses.push_back(local.substr(0, colon));
        }
    }
    return addresses;
}

TEST_F(TuneServerTest, ListensOnTheLoopbackAddressAloneWithATokenOfItsOwn) {
    char loopback[16];
    std::snprintf(loopback, sizeof loopback, "%08X", static_cast<unsigned>(htonl(INADDR_LOOPBACK)));
    EXPECT_EQ(listeningAddresses("/proc/net/tcp", port_), std::vector<std::string>{loopback});
    EXPECT_EQ(listeningAddresses("/proc/net/tcp6", port_), std::vector<std::string>{});

    const std::string first = randomToken();
    const std::string second = randomToken();
    EXPECT_NE(first, second);
    for (const std::string& token : {first, second}) {
        EXPECT_EQ(token.size(), 32u) << token;
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    }
}

// The page asks for a view and the figures at once, and a slider dragged on
// two pages asks for many settings: every answer must be for its own request.
TEST_F(TuneServerTest, RequestsAtTheSameTimeEachGetTheirOwnFrameAndSettings) {
    std::vector<std::string> paths;
    for (const int threshold : {20, 60, 100, 140}) {
        for (const int frame : {0, 2}) {
            paths.push_back(at("/api/view?view=filtered&frame=" + std::to_string(frame) + "&threshold=" + std::to_string(threshold)));
            paths.push_back(at("/api/figures?frame=" + std::to_string(frame) + "&threshold=" + std::to_string(threshold)));
            paths.push_back(at("/api/view?view=source&frame=" + std::to_string(frame) + "&threshold=" + std::to_string(threshold)));
        }
    }
    std::vector<std::string> alone;
    for (const std::string& path : paths) alone.push_back(get(path).body);
    std::vector<int> wrong(paths.size(), 0);
    std::vector<std::thread> askers;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        askers.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round) {
                const Reply reply = get(paths[i]);
                if (reply.status != 200 || reply.body != alone[i]) ++wrong[i];
            }
        });
    }
    for (std::thread& asker : askers) asker.join();
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(wrong[i], 0) << paths[i];
}

TEST_F(TuneServerTest, TheFilteredViewIsTheCommandsOutputForThatFrameAndThoseSettings) {
    struct Case {
        const char* query;
        const char* options;
        bool changes;  // the filtered frame differs from the source
    };
    const Case cases[] = {
        {"", "", true},
        {"&strength=120&threshold=150&mode=1", "--strength 120 --threshold 150 --mode 1", true},
        // Every smoothing run stops at once: the frame comes back as it was.
        {"&strength=-1&threshold=200&mode=2", "--strength -1 --threshold 200 --mode 2", false},
        {"&threshold=90&high-band=1", "--threshold 90 --high-band", true},
    };
    const std::size_t bytes = 72 * 40 * 4;
    for (const Case& c : cases) {
        for (const int frame : {0, 2}) {
            const CommandResult run = runShell(std::string("$ZIDIZAZ -q ") + c.options + " clip.y4m -o out.y4m", directory_->path());
            ASSERT_EQ(run.status, 0) << run.stderrText;
            cli::Y4mClip written(directory_->file("out.y4m"));
            FrameRenderer shown(written, 1);
            const std::vector<std::uint8_t> expected = shown.viewRgba(preview::View::kSource, frame, defaultSettings());
            const Reply reply = get(at("/api/view?view=filtered&frame=" + std::to_string(frame) + c.query));
            ASSERT_EQ(reply.status, 200) << reply.body;
            ASSERT_EQ(reply.body.size(), bytes);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reinterpret_cast<const std::uint8_t*>(reply.body.data())))
                << "frame " << frame << ", " << c.options;
            const Reply source = get(at("/api/view?view=source&frame=" + std::to_string(frame) + c.query));
            EXPECT_EQ(source.body != reply.body, c.changes) << "frame " << frame << ", " << c.options;
        }
    }
}

}  // namespace
}  // namespace zidizaz::tune
