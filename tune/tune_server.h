// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The tuner's web server: the page and the frames it asks for, on the
// loopback interface only.
//
// Nothing but the page may drive it. Every request must carry the random
// token of the printed address as its first path segment (other users of the
// machine and other web pages do not know it), and its Host header must name
// the loopback address and this port (a page of another site that has its
// name resolve to 127.0.0.1, "DNS rebinding", sends its own name). Responses
// are not readable across origins, not cached and not framed.
//
//   /TOKEN/                 the page (and its tune.js, tune.css)
//   /TOKEN/api/clip         the clip and the controls, as JSON
//   /TOKEN/api/figures?...  the figures, the command line and the editor's values for a frame and settings, JSON
//   /TOKEN/api/view?...     one view of a frame, raw RGBA (the clip's width x height, 4 bytes a pixel)
//
// A bad request gets a 4xx status and a plain-text message; no request can
// stop the server. No answer is partial: ranges are not served.
//
// The connections are taken and read by the server's own transport
// (http_transport.h: a request's head within 48 fields and 16 KB, whole
// within 5 s of its first byte, idle connections closed after 5 s, 64
// connections at most), and the HTTP library answers each whole request.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tune/frame_renderer.h"
#include "tune/thread_starter.h"

namespace zidizaz::tune {

class HttpTransport;
class PageService;

// The threads the server answers requests on, started with it.
inline constexpr int kAnsweringThreads = 4;

// What the page starts with.
struct StartingPoint {
    std::int64_t frame = 0;
    zidizaz_settings controls = defaultSettings();
};

class TuneServer {
public:
    // Starts the answering threads through `startThread`; throws what it
    // throws when one cannot start, with none left running.
    TuneServer(FrameRenderer& renderer, const StartingPoint& start, std::string token,
               const ThreadStarter& startThread = startPlainThread);
    ~TuneServer();
    TuneServer(const TuneServer&) = delete;
    TuneServer& operator=(const TuneServer&) = delete;

    // Binds 127.0.0.1:port, or a free port the system chooses for 0, and
    // returns the port. Throws std::runtime_error when it cannot.
    int bind(int port);
    // The page's address: http://127.0.0.1:PORT/TOKEN/
    std::string url() const;
    // Serves until stop() is called (from another thread, before serve() or during it).
    void serve();
    void stop();

    // What the server sends back to a connection that brings `received` and
    // then waits: the answers to the whole requests in it, one after another,
    // up to one that closes the connection or is refused. The same reading
    // and answering as over a socket, without one (for the fuzz target).
    std::string answersTo(std::string_view received);

private:
    std::unique_ptr<PageService> page_;
    std::unique_ptr<HttpTransport> transport_;
};

// 128 random bits from the system's generator, as 32 hex digits.
std::string randomToken();

}  // namespace zidizaz::tune
