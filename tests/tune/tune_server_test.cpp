// SPDX-License-Identifier: BSD-2-Clause
// The tuner's HTTP interface, served in this process over a small blocky clip
// and asked over real sockets: what it answers to good requests, what it
// refuses and with which message, and that the filtered frame it returns is
// the command's output for that frame and those settings.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/y4m/y4m_clip.h"
#include "tests/cli/command_runner.h"
#include "tests/support/suite_setup.h"
#include "tests/tune/loopback_client.h"
#include "tune/frame_renderer.h"
#include "tune/tune_server.h"

namespace zidizaz::tune {
namespace {

using cli::testing::CommandResult;
using cli::testing::runShell;
using cli::testing::ScratchDirectory;
using testing::ask;
using testing::Reply;

constexpr char kToken[] = "00112233445566778899aabbccddeeff";

class TuneServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const test::SuiteSetup::Recording recording(setup_);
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
    void SetUp() override { setup_.failIfBroken(); }

    static Reply get(const std::string& path) { return testing::get(port_, path); }
    static std::string at(const std::string& path) { return "/" + std::string(kToken) + path; }

    static std::unique_ptr<ScratchDirectory> directory_;
    static std::unique_ptr<cli::Y4mClip> clip_;
    static std::unique_ptr<FrameRenderer> renderer_;
    static std::unique_ptr<TuneServer> server_;
    static std::thread serving_;
    static int port_;
    static test::SuiteSetup setup_;
};

test::SuiteSetup TuneServerTest::setup_;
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

        // The first Host used to win: another site's name after this one passed.
        {"two Hosts, this one first", "GET " + at("/api/clip"), "127.0.0.1:" + port + "\r\nHost: attacker.example", 400,
         "the request names its Host more than once"},
        {"two Hosts, another first", "GET " + at("/api/clip"), "attacker.example\r\nhost: 127.0.0.1:" + port, 400,
         "names its Host more than once"},
        {"a body", "GET " + at("/api/clip"), "127.0.0.1:" + port + "\r\nContent-Length: 5", 400,
         "a request here carries no body, but this one has a Content-Length of '5'"},
        {"a body in chunks", "GET " + at("/api/clip"), "127.0.0.1:" + port + "\r\nTransfer-Encoding: chunked", 400,
         "is sent with a Transfer-Encoding"},
        {"an empty body", "GET " + at("/api/clip"), "127.0.0.1:" + port + "\r\nContent-Length: 0", 200, "\"width\":72"},
        // What a server and the HTTP library might read two ways is refused.
        {"a line ending in LF alone", "GET " + at("/api/clip"), "127.0.0.1:" + port + "\nHost: attacker.example", 400,
         "ends in LF alone"},
        {"a folded line", "GET " + at("/api/clip"), "127.0.0.1:" + port + "\r\n attacker.example", 400, "is no field"},
        {"a space before the colon", "GET " + at("/api/clip"), "127.0.0.1:" + port + "\r\nHost : attacker.example", 400,
         "a field name that is not one: 'Host '"},
        {"a NUL", "GET " + at("/api/clip"), "127.0.0.1:" + port + std::string("\r\nX: \0", 7), 400, "control character"},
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

// Ranges used to be served straight from the picture's buffer without a
// bound: a range past the end sent the heap beyond it (other answers among
// it), and ranges that cannot be met got 206s of absurd lengths. No answer is
// partial now: whatever range is asked for, the whole resource comes, 200.
TEST_F(TuneServerTest, EveryAnswerIsWholeWhateverRangeIsAskedFor) {
    const std::size_t size = 72 * 40 * 4;
    const std::string ranges[] = {
        "bytes=0-99",                                        // inside
        "bytes=11420-11519",                                 // up to the end
        "bytes=11519-200000",                                // past the end
        "bytes=1188-2000000000",                             // far past it
        "bytes=999999999999-",                               // starting beyond the end
        "bytes=11520-",                                      // starting at the end
        "bytes=-100",                                        // the last 100 bytes
        "bytes=-0",                                          // no bytes at all
        "bytes=-99999999",                                   // more than there are
        "bytes=0-0,5-9,11000-",                              // several
        "bytes=0-9,0-9",                                     // the same twice
        "bytes=9-0",                                         // backwards
        "bytes=abc",                                         // malformed
        "bytes=",                                            // empty
        "items=0-1",                                         // another unit
        "bytes=18446744073709551615-18446744073709551616",   // beyond 64 bits
    };
    for (const std::string& target : {at("/api/view?view=filtered&frame=1"), at("/api/clip"), at("/tune.js")}) {
        const Reply whole = get(target);
        ASSERT_EQ(whole.status, 200) << target;
        if (target.find("view") != std::string::npos) ASSERT_EQ(whole.body.size(), size);
        for (const std::string& range : ranges) {
            for (const char* ifRange : {"", "If-Range: \"anything\"\r\n"}) {
                for (const char* method : {"GET ", "HEAD "}) {
                    const std::string name = std::string(method) + target + ", " + range + ", " + ifRange;
                    const Reply reply = ask(port_, method + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                                                       "\r\nRange: " + range + "\r\n" + ifRange + "Connection: close\r\n\r\n");
                    EXPECT_EQ(reply.status, 200) << name;
                    EXPECT_NE(reply.headers.find("Content-Length: " + std::to_string(whole.body.size()) + "\r\n"),
                              std::string::npos)
                        << name << ": " << reply.headers;
                    EXPECT_EQ(reply.headers.find("Content-Range"), std::string::npos) << name;
                    EXPECT_NE(reply.headers.find("Accept-Ranges: none"), std::string::npos) << name;
                    if (method[0] == 'G') EXPECT_TRUE(reply.body == whole.body) << name;
                    if (method[0] == 'H') EXPECT_EQ(reply.body, "") << name;
                }
            }
        }
    }
}

// A head for another site (so 403 once it is read) of `fields` fields and
// `bytes` bytes in all, padded out in the fields after Host.
std::string headOf(int fields, std::size_t bytes, const std::string& target = "/") {
    std::string head = "GET " + target + " HTTP/1.1\r\nHost: attacker.example\r\n";
    std::vector<std::string> padded;
    std::size_t length = head.size() + 2;
    for (int i = 2; i <= fields; ++i) {
        padded.push_back("X-" + std::to_string(i) + ": ");
        length += padded.back().size() + 2;
    }
    for (std::size_t i = 0; length < bytes; i = (i + 1) % padded.size(), ++length) padded[i] += 'a';
    for (const std::string& field : padded) head += field + "\r\n";
    return head + "\r\n";
}

// Header fields used to be read without a limit, before the Host and token
// checks: 100,000 lines of 8 KB on one connection took the server from 406 MB
// to 1.88 GB. A head beyond the limits is now refused as soon as it goes past
// them, before any other check.
TEST_F(TuneServerTest, AHeadBeyondTheLimitsIsRefusedBeforeAnyOtherCheck) {
    struct Case {
        const char* name;
        std::string request;
        int status;
        const char* part;
    };
    const Case cases[] = {
        {"48 fields", headOf(48, 1000), 403, "answers only requests for"},
        {"49 fields", headOf(49, 1000), 431, "at most 48 fields and 16384 bytes in all"},
        {"16384 bytes", headOf(4, 16384), 403, "answers only requests for"},
        {"16385 bytes", headOf(4, 16385), 431, "at most 48 fields and 16384 bytes in all"},
        {"many fields and bytes", headOf(400, 100000), 431, "the request's header is too large"},
        {"a request line of 8000 bytes", headOf(2, 8100, "/" + std::string(8000 - 14, 'a')), 403, "answers only requests for"},
        {"a request line of 8001 bytes", headOf(2, 8100, "/" + std::string(8001 - 14, 'a')), 414,
         "the request line is longer than 8000 bytes"},
        {"empty lines before the request", "\r\n\r\n" + headOf(2, 200), 403, "answers only requests for"},
    };
    for (const Case& c : cases) {
        const Reply reply = ask(port_, c.request);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_NE(reply.body.find(c.part), std::string::npos) << c.name << ": " << reply.body;
    }

    // A client that goes on sending fields until it is answered: the
    // refusal comes once it has sent 16 KB.
    const int fd = testing::connectToLoopback(port_);
    ASSERT_GE(fd, 0);
    std::atomic<bool> answered{false};
    std::thread flood([&] {
        const std::string field = "X-Flood: " + std::string(8190, 'a') + "\r\n";
        if (!testing::sendAll(fd, "GET / HTTP/1.1\r\nHost: attacker.example\r\n")) return;
        for (int i = 0; i < 100000 && !answered; ++i) {
            if (!testing::sendAll(fd, field)) return;
        }
    });
    const Reply refused = testing::readReply(fd, false, testing::Clock::now() + std::chrono::seconds(20));
    answered = true;
    EXPECT_EQ(refused.status, 431) << refused.body;
    flood.join();
    ::close(fd);
    EXPECT_EQ(get(at("/api/clip")).status, 200);
}

// A GET's body used to be left in the connection and read as the next
// request, one the page never sent. Requests that follow one another on a
// connection (pipelined) are each answered; one with a body ends it.
TEST_F(TuneServerTest, ARequestBodyIsNeverReadAsTheNextRequest) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    const std::string smuggled = "GET " + at("/api/view?frame=2") + " HTTP/1.1\r\n" + host + "\r\n";
    const std::string withBody = "GET " + at("/api/clip") + " HTTP/1.1\r\n" + host + "Content-Length: " +
                                 std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled;
    const std::string plain = "GET " + at("/api/clip") + " HTTP/1.1\r\n" + host + "\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int> statuses;  // of the answers, in order, before the connection closes
    };
    const Case cases[] = {
        {"a body", withBody, {400}},
        {"two requests, then one with a body", plain + plain + withBody, {200, 200, 400}},
        {"a request, then the end", plain + "GET " + at("/api/clip") + " HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n" + plain,
         {200, 200}},
    };
    for (const Case& c : cases) {
        const int fd = testing::connectToLoopback(port_);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(testing::sendAll(fd, c.bytes));
        // Everything up to the end of the connection, then the answers in it.
        std::string stream;
        char buffer[65536];
        pollfd readable{fd, POLLIN, 0};
        for (ssize_t got; ::poll(&readable, 1, 20000) == 1 && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            stream.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(fd);
        std::vector<int> statuses;
        for (std::size_t at = 0; stream.compare(at, 9, "HTTP/1.1 ") == 0;) {
            statuses.push_back(std::stoi(stream.substr(at + 9, 3)));
            const std::size_t headEnd = stream.find("\r\n\r\n", at);
            const std::size_t length = stream.find("Content-Length: ", at);
            if (headEnd == std::string::npos || length == std::string::npos || length > headEnd) break;
            at = headEnd + 4 + std::stoul(stream.substr(length + 16));
        }
        EXPECT_EQ(statuses, c.statuses) << c.name;
    }
}

// Fourteen clients sending a byte every three seconds used to hold every
// thread of the server for as long as they went on, and forty idle ones
// held up each request by ten seconds. Heads are now read as they come on
// one thread, a request must be whole within 5 s of its first byte, an idle
// connection is closed after 5 s and a newcomer takes the place of the one
// that has waited longest: the page's requests are answered at once.
TEST_F(TuneServerTest, SlowAndIdleClientsLockNoOneOut) {
    std::vector<int> idle;
    std::vector<int> slow;
    for (int i = 0; i < 50; ++i) idle.push_back(testing::connectToLoopback(port_));
    for (int i = 0; i < 50; ++i) {
        slow.push_back(testing::connectToLoopback(port_));
        testing::sendAll(slow.back(), "GET " + at("/api/clip") + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n");
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            for (const int fd : slow) ::send(fd, "X", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int i = 0; i < 5; ++i) {
        for (const std::string& target : {at("/api/figures?threshold=" + std::to_string(30 + i)),
                                          at("/api/view?view=filtered&threshold=" + std::to_string(30 + i))}) {
            const Reply reply = testing::get(port_, target, std::chrono::seconds(2));
            EXPECT_EQ(reply.status, 200) << target << " beside 100 slow and idle connections";
        }
    }
    // None of them is held for long, however it goes on: the slow ones are
    // answered 408 (or closed for a newcomer), the idle ones closed.
    const testing::Clock::time_point deadline = testing::Clock::now() + std::chrono::seconds(10);
    int timedOut = 0;
    for (const int fd : slow) {
        const Reply reply = testing::readReply(fd, false, deadline);
        if (reply.status == 408) ++timedOut;
        EXPECT_TRUE(reply.status == 408 || reply.status == 0) << reply.status;
    }
    done = true;
    trickle.join();
    EXPECT_GT(timedOut, 0);
    for (const int fd : slow) ::close(fd);
    for (const int fd : idle) {
        char byte;
        pollfd readable{fd, POLLIN, 0};
        const int left = static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - testing::Clock::now()).count()));
        EXPECT_TRUE(::poll(&readable, 1, left) == 1 && ::recv(fd, &byte, 1, 0) == 0) << "an idle connection stayed open";
        ::close(fd);
    }
    // A connection kept alive after its answer is closed when it stays idle.
    const int kept = testing::connectToLoopback(port_);
    testing::sendAll(kept, "GET " + at("/api/clip") + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n");
    EXPECT_EQ(testing::readReply(kept, false, testing::Clock::now() + std::chrono::seconds(5)).status, 200);
    pollfd readable{kept, POLLIN, 0};
    char byte;
    EXPECT_TRUE(::poll(&readable, 1, 10000) == 1 && ::recv(kept, &byte, 1, 0) == 0) << "a kept-alive connection stayed open";
    ::close(kept);
}

}  // namespace
}  // namespace zidizaz::tune
