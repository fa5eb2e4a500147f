// SPDX-License-Identifier: BSD-2-Clause
// The tuner's request handling on any bytes a connection may bring: the
// reading of each head with its limits, then the HTTP library's parsing of
// the request line, the fields and the parameters, the Host and token checks
// and the answers, all as the server runs them (TuneServer::answersTo), over
// a small clip held in memory. Anything may be refused; nothing may crash,
// no answer may be the server's failure (5xx), and none may be partial.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tune/clip_source.h"
#include "tune/frame_renderer.h"
#include "tune/tune_server.h"

namespace {

using namespace zidizaz::tune;

// Three frames of 24x18 4:2:0 pixels, each a gradient of its own.
class MemoryClip final : public ClipSource {
public:
    MemoryClip() {
        description_.path = "clip.y4m";
        description_.colourSpace = "420jpeg";
        description_.width = 24;
        description_.height = 18;
        description_.frames = 3;
    }
    const ClipDescription& description() const override { return description_; }
    void readFrame(std::int64_t index, std::vector<std::uint8_t>& payload) override {
        payload.resize(description_.payloadBytes());
        for (std::size_t i = 0; i < payload.size(); ++i) {
            payload[i] = static_cast<std::uint8_t>(16 + (i * 7 + static_cast<std::size_t>(index) * 29) % 220);
        }
    }

private:
    ClipDescription description_;
};

// The server is made once: it is what a run of the command would serve, and
// its threads are started once.
TuneServer& server() {
    static MemoryClip clip;
    static FrameRenderer renderer(clip, 1);
    // Never bound: the Host it answers for is 127.0.0.1:0.
    static TuneServer tuneServer(renderer, StartingPoint{}, "00112233445566778899aabbccddeeff");
    return tuneServer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string answers = server().answersTo(std::string_view(reinterpret_cast<const char*>(data), size));
    // Each answer's status line; a body may hold anything, so only the
    // heads found where an answer begins are read.
    for (std::size_t at = 0; at < answers.size() && answers.compare(at, 9, "HTTP/1.1 ") == 0;) {
        const int status = std::atoi(answers.c_str() + at + 9);
        const std::size_t headEnd = answers.find("\r\n\r\n", at);
        if (status >= 500 || status == 206 || status < 100 || headEnd == std::string::npos) std::abort();
        const std::string_view head(answers.data() + at, headEnd - at);
        if (head.find("Content-Range") != std::string_view::npos) std::abort();
        const std::size_t length = head.find("Content-Length: ");
        if (length == std::string_view::npos) break;
        const std::size_t bodyBytes = std::strtoul(answers.c_str() + at + length + 16, nullptr, 10);
        // An answer to HEAD carries no body; one to GET all of it.
        at = headEnd + 4;
        if (at < answers.size() && answers.compare(at, 9, "HTTP/1.1 ") != 0) at += bodyBytes;
    }
    return 0;
}
