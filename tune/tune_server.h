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
// stop the server.

#include <cstdint>
#include <memory>
#include <string>

#include "tune/frame_renderer.h"

namespace httplib {
class Server;
}

namespace zidizaz::tune {

// What the page starts with.
struct StartingPoint {
    std::int64_t frame = 0;
    zidizaz_settings controls = defaultSettings();
};

class TuneServer {
public:
    TuneServer(FrameRenderer& renderer, const StartingPoint& start, std::string token);
    ~TuneServer();
    TuneServer(const TuneServer&) = delete;
    TuneServer& operator=(const TuneServer&) = delete;

    // Binds 127.0.0.1:port, or a free port the system chooses for 0, and
    // returns the port. Throws std::runtime_error when it cannot.
    int bind(int port);
    // The page's address: http://127.0.0.1:PORT/TOKEN/
    std::string url() const;
    // Serves until stop() is called (from another thread).
    void serve();
    void stop();

private:
    FrameRenderer& renderer_;
    StartingPoint start_;
    std::string token_;
    int port_ = 0;
    std::unique_ptr<httplib::Server> server_;
};

// 128 random bits from the system's generator, as 32 hex digits.
std::string randomToken();

}  // namespace zidizaz::tune
