// SPDX-License-Identifier: BSD-2-Clause
#include "tune/tune_server.h"

#include <httplib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>

#include "preview/frame_figures.h"
#include "tune/http_transport.h"
#include "tune/page_assets.h"
#include "tune/request_head.h"
#include "tune/reproducing_command.h"
#include "tune/request_parameters.h"

namespace zidizaz::tune {
namespace {

// Turns whole request heads into HTTP answers for a page that tunes a filter. The transport, or
// answersTo() working on a string, hands each head to PageService::answer(), which lets the HTTP
// library parse it from a HeadStream and write the answer to an AnswerSink. A check of Host, token
// and method runs before routing, then one GET handler picks JSON, raw pixels or a page asset, and
// exceptions it throws become plain-text error answers. bind() must come before url() and serve(),
// because the port it stores is part of both the address and the Host check.
constexpr char kLoopback[] = "127.0.0.1";

// The page loads only its own script and style and talks only to this server.
constexpr char kPagePolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob: data:; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

std::string jsonString(const std::string& text) {
    std::string json = "\"";
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass the test for
        // control characters below; unsigned, it is 195 and is copied.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            // An escape takes six characters and the terminating zero, seven of the eight bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

std::string jsonNumber(double value) {
    char text[32];
    // Six significant digits: 0.12345678 is sent as 0.123457.
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// A missing value becomes null, which the page can tell from a measured 0.
std::string jsonNumber(const std::optional<double>& value) { return value ? jsonNumber(*value) : "null"; }

std::string controlsJson(const zidizaz_settings& controls) {
    return "{\"strength\":" + std::to_string(controls.strength) + ",\"threshold\":" + std::to_string(controls.threshold) +
           ",\"mode\":" + std::to_string(controls.mode) + ",\"highBand\":" + (controls.show_high_band == 1 ? "true" : "false") + "}";
}

std::string rangeJson(const ControlRange& range) {
    return "{\"min\":" + std::to_string(range.minimum) + ",\"max\":" + std::to_string(range.maximum) +
           ",\"default\":" + std::to_string(range.defaultValue) + "}";
}

const char* rangeName(zidizaz_range range) { return range == ZIDIZAZ_RANGE_FULL ? "full" : "limited"; }

std::string ratioJson(std::int64_t width, std::int64_t height) {
    return "[" + std::to_string(width) + "," + std::to_string(height) + "]";
}

// Builds the object by hand, so each text that comes from the clip has to pass through
// jsonString(), while numbers and the fixed range names go in directly. An empty interlacing is
// sent as null rather than as an empty string.
std::string clipJson(const ClipDescription& clip, const StartingPoint& start) {
    const Ratio shown = displayAspect(clip);
    return "{\"path\":" + jsonString(clip.path) + ",\"width\":" + std::to_string(clip.width) +
           ",\"height\":" + std::to_string(clip.height) + ",\"frames\":" + std::to_string(clip.frames) +
           ",\"sampleAspect\":" + ratioJson(clip.sampleAspectWidth, clip.sampleAspectHeight) +
           ",\"displayAspect\":" + ratioJson(shown.width, shown.height) +
           ",\"interlacing\":" + (clip.interlacing.empty() ? "null" : jsonString(clip.interlacing)) +
           ",\"colourSpace\":" + jsonString(clip.colourSpace) + ",\"bitDepth\":" + std::to_string(clip.bitDepth) +
           ",\"range\":\"" + rangeName(clip.range) + "\",\"unitsPerCode\":" +
           jsonNumber(preview::workingUnitsPerCode(clip.range)) + ",\"controls\":{\"strength\":" +
           rangeJson(kStrengthRange) + ",\"threshold\":" + rangeJson(kThresholdRange) +
           ",\"mode\":" + rangeJson(kModeRange) + "},\"start\":{\"frame\":" + std::to_string(start.frame) +
           ",\"controls\":" + controlsJson(start.controls) + "}}";
}

std::string figuresJson(const ClipDescription& clip, const FrameFigures& figures, const zidizaz_settings& controls,
                        const std::optional<double>& seconds) {
    // The command and the editor settings are built from the same controls as the figures, so the
    // three in one answer belong together.
    return "{\"smoothedShare\":" + jsonNumber(figures.smoothedShare) + ",\"seconds\":" + jsonNumber(seconds) +
           ",\"blockiness\":{\"source\":" +
           jsonNumber(figures.sourceBlockiness) + ",\"filtered\":" + jsonNumber(figures.filteredBlockiness) +
           "},\"command\":" + jsonString(reproducingCommand(clip, controls)) +
           ",\"editor\":" + jsonString(editorSettings(controls)) + "}";
}

// Sets only status and body; headers set earlier, such as those of the pre-routing check, stay on
// the refusal.
void refuse(httplib::Response& response, int status, const std::string& message) {
    response.status = status;
    response.set_content(message + "\n", "text/plain; charset=utf-8");
}

// Equal strings take the same time to compare whatever they hold.
bool sameToken(const std::string& given, const std::string& token) {
    // Ends early on a different length, which also keeps the loop's index within both strings.
    // Only the length can show in the time taken.
    if (given.size() != token.size()) return false;
    unsigned char difference = 0;
    // XOR gives 0 just for equal bytes, and OR keeps any bit once set: 'a' against 'b' leaves 3,
    // whatever follows. The loop has no early exit, as that would tell how many leading characters
    // matched.
    for (std::size_t i = 0; i < token.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

// The bytes of one whole request's head as the HTTP library reads them, and
// the connection (or a string) its answer goes to.
class HeadStream final : public httplib::Stream {
public:
    // Keeps references to the head and the sink, so both must outlive the stream; answer() creates
    // one for the length of a single call.
    HeadStream(const std::string& head, int port, AnswerSink& sink) : head_(head), port_(port), sink_(sink) {}

    bool is_readable() const override { return read_ < head_.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char* bytes, std::size_t size) override {
        // read_ never passes the head's size, so the subtraction cannot wrap. With a head of 300
        // bytes and a buffer of 4096, the first call gives 300 and the next gives 0, the end of
        // the stream.
        const std::size_t count = std::min(size, head_.size() - read_);
        std::memcpy(bytes, head_.data() + read_, count);
        read_ += count;
        return static_cast<ssize_t>(count);
    }
    ssize_t write(const char* bytes, std::size_t size) override {
        // The sink reports all or nothing, so a write is either the full size or the failure value
        // -1; there is no partial count to resume from.
        return sink_.write(bytes, size) ? static_cast<ssize_t>(size) : -1;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = kLoopback;
        port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = kLoopback;
        port = port_;
    }
    // No socket of its own: the transport owns it.
    socket_t socket() const override { return INVALID_SOCKET; }

private:
    const std::string& head_;
    std::size_t read_ = 0;
    int port_;
    AnswerSink& sink_;
};

class StringSink final : public AnswerSink {
public:
    bool write(const char* bytes, std::size_t size) override {
        text.append(bytes, size);
        return true;
    }
    std::string text;
};

}  // namespace

// The page's answers: the routes, the checks of every request and the HTTP
// library that reads each head and writes each answer.
class PageService : public httplib::Server {
public:
    PageService(FrameRenderer& renderer, const StartingPoint& start, std::string token);

    // Answers the request of `head`; false when the connection ends with it.
    bool answer(const std::string& head, bool last, AnswerSink& sink) {
        HeadStream stream(head, port, sink);
        bool closing = false;
        const bool written = process_request(stream, last, closing, nullptr);
        // The connection goes on only if the answer was written and the library did not mark it as
        // closing. `last` is passed to the library but not looked at here, so a caller that sets
        // it must itself stop afterwards, as answersTo() does.
        return written && !closing;
    }

    const std::string& token() const { return token_; }
    // Part of the Host check, so while it is still 0 a request must name port 0 to be let through.
    int port = 0;  // set before the first request

private:
    // Held by reference, so the renderer must outlive the server; the starting point and the token
    // are the service's own.
    FrameRenderer& renderer_;
    StartingPoint start_;
    std::string token_;
};

PageService::PageService(FrameRenderer& renderer, const StartingPoint& start, std::string token)
    : renderer_(renderer), start_(start), token_(std::move(token)) {
    // The library takes an invalid listening socket of its own for "shutting
    // down", and then sends no content from a provider (the views). It never
    // listens here, the transport does; this marks it as running, with a
    // value that is no descriptor at all.
    svr_sock_ = std::numeric_limits<socket_t>::max();
    // Requests are small, nothing the page sends has a body (the transport
    // refuses one), and the Keep-Alive header tells the transport's limits.
    set_payload_max_length(0);
    // Default limits, as in TuneServer's constructor, which changes only the number of answering
    // threads. Another idle time or request count set there would have to be set here too, or the
    // Keep-Alive header would announce the wrong one.
    const TransportLimits limits;
    set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.idleTime).count());
    set_keep_alive_max_count(static_cast<std::size_t>(limits.requestsPerConnection));

    // Runs before routing: Handled sends the response as it stands, Unhandled goes on to the GET
    // handler. The common headers are set first so that the refusals below carry them too.
    set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("X-Frame-Options", "DENY");
        response.set_header("Accept-Ranges", "none");
        // A request without a Host gives an empty string here, which matches neither accepted form
        // and is refused. The port must be there as well: "localhost" alone does not pass.
        const std::string host = request.get_header_value("Host");
        const std::string portText = std::to_string(port);
        if (host != std::string(kLoopback) + ":" + portText && host != "localhost:" + portText) {
            refuse(response, 403,
                   "this server answers only requests for " + std::string(kLoopback) + ":" + portText + " (Host was '" +
                       host.substr(0, 80) + "')");
            return httplib::Server::HandlerResponse::Handled;
        }
        const std::string prefix = "/" + token_;
        // The search starts at 1 to skip the leading slash. "/abc/api/view" gives "/abc", and
        // "/abc" alone, where no second slash is found, gives the whole path.
        const std::string given = request.path.substr(0, std::min(request.path.find('/', 1), request.path.size()));
        if (!sameToken(given, prefix)) {
            refuse(response, 403, "this address lacks the token; open the address that zidizaz tune printed");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Checked after the token, so a request without the token gets 403 whatever its method.
        if (request.method != "GET" && request.method != "HEAD") {
            response.set_header("Allow", "GET, HEAD");
            refuse(response, 405, request.method.substr(0, 20) + " is not served here; the page only reads");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        // The pre-routing check has matched "/" and the token as the whole first segment, so this
        // cut stays within the path, and what remains is empty or starts with a slash.
        const std::string path = request.path.substr(token_.size() + 1);
        // Without the final slash, a relative link on the page would resolve against "/" and lose
        // the token.
        if (path.empty()) {
            response.status = 308;
            response.set_header("Location", "/" + token_ + "/");
            return;
        }
        const ClipDescription& clip = renderer_.clip();
        // A new api path has to be added to this condition as well as to the branches inside, or
        // it is looked up as a page asset and ends as 404.
        if (path == "/api/clip" || path == "/api/figures" || path == "/api/view") {
            if (path == "/api/clip") {
                if (!request.params.empty()) throw RequestError(400, "api/clip takes no parameters");
                response.set_content(clipJson(clip, start_), "application/json");
                return;
            }
            const bool view = path == "/api/view";
            // The last argument lets "view" through for api/view only; for api/figures it counts
            // as an unknown parameter and gives 400.
            const FrameRequest frame = parseFrameRequest(request.params, clip.frames, view);
            if (view) {
                // Sent from where it was drawn, not copied into the response first.
                auto rgba = std::make_shared<const std::vector<std::uint8_t>>(
                    renderer_.viewRgba(frame.view, frame.frame, frame.controls));
                // The library calls the provider after this handler has returned; the lambda's
                // copy of the shared pointer keeps the pixels alive until then.
                response.set_content_provider(
                    rgba->size(), "application/octet-stream",
                    [rgba](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                        // Only ever within the picture, whatever is asked for.
                        if (offset >= rgba->size()) return false;
                        // The check above has made offset smaller than the size, so the difference
                        // is at least 1 and cannot wrap.
                        return sink.write(reinterpret_cast<const char*>(rgba->data()) + offset,
                                          std::min(length, rgba->size() - offset));
                    });
            } else {
                response.set_content(figuresJson(clip, renderer_.figures(frame.frame, frame.controls), frame.controls,
                                                 renderer_.frameSeconds(frame.frame)),
                                     "application/json");
            }
            return;
        }
        // "/" stands for index.html; other paths lose their leading slash, so "/tune.js" is looked
        // up as "tune.js".
        const PageAsset* asset = findPageAsset(path == "/" ? "index.html" : path.substr(1));
        if (asset == nullptr || !request.params.empty()) {
            throw RequestError(404, "no such page: " + path.substr(0, 80));
        }
        // rfind from position 0 tests for a prefix, so a type with a charset after "text/html"
        // matches too.
        if (std::string_view(asset->contentType).rfind("text/html", 0) == 0) {
            response.set_header("Content-Security-Policy", kPagePolicy);
        }
        response.set_content(asset->bytes, asset->size, asset->contentType);
    });

    // Handlers report refusals as RequestError; anything else (a frame that
    // can no longer be read, say) is the server's trouble, not the page's.
    set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr failure) {
        // RequestError must be caught before std::exception, from which it derives; the other way
        // round each 4xx would be sent as 500.
        try {
            std::rethrow_exception(failure);
        } catch (const RequestError& error) {
            refuse(response, error.status(), error.what());
        } catch (const std::exception& error) {
            refuse(response, 500, error.what());
        } catch (...) {
            refuse(response, 500, "unknown failure");
        }
    });
}

TuneServer::TuneServer(FrameRenderer& renderer, const StartingPoint& start, std::string token,
                       const ThreadStarter& startThread)
    : page_(std::make_unique<PageService>(renderer, start, std::move(token))) {
    TransportLimits limits;
    limits.answeringThreads = kAnsweringThreads;
    // The handler refers to the page object itself, which stays where it is on the heap for as
    // long as page_ owns it.
    PageService& page = *page_;
    transport_ = std::make_unique<HttpTransport>(
        [&page](const std::string& head, bool last, AnswerSink& sink) { return page.answer(head, last, sink); }, limits,
        startThread);
}

// Defined here, where PageService and HttpTransport are complete types, as unique_ptr needs to
// delete them. Members go in reverse order of declaration, so the transport is destroyed before
// the page its handler refers to.
TuneServer::~TuneServer() = default;

// The transport returns 0 for failure. The port stored is the one really bound, not the argument:
// for bind(0) it is the one the system chose, which url() and the Host check then use.
int TuneServer::bind(int port) {
    const int bound = transport_->bind(port);
    if (bound == 0) {
        throw std::runtime_error(port == 0 ? std::string("cannot listen on ") + kLoopback + ": " + std::strerror(errno)
                                           : std::string("cannot listen on ") + kLoopback + ":" + std::to_string(port) +
                                                 " (is another program using it? try another --port, or none)");
    }
    page_->port = bound;
    return bound;
}

std::string TuneServer::url() const {
    return "http://" + std::string(kLoopback) + ":" + std::to_string(page_->port) + "/" + page_->token() + "/";
}

void TuneServer::serve() { transport_->serve(); }

void TuneServer::stop() { transport_->stop(); }

// Each pass reads one head from the front of `received`, answers it and drops its bytes. Answers
// already collected are kept when a later head is incomplete or refused; a refusal is added after
// them and ends the loop.
std::string TuneServer::answersTo(std::string_view received) {
    StringSink sink;
    for (int answered = 1;; ++answered) {
        const HeadReading reading = readRequestHead(received);
        if (reading.outcome == HeadReading::Outcome::kRefused) return sink.text + refusalAnswer(reading.status, reading.reason);
        if (reading.outcome == HeadReading::Outcome::kIncomplete) return sink.text;
        // Counting starts at 1, so with a limit of 3 the third request is answered as the last.
        const bool last = answered >= TransportLimits{}.requestsPerConnection;
        if (!page_->answer(reading.head, last, sink) || last) return sink.text;
        // Uses the length taken from the received bytes, not the size of reading.head, which can
        // be shorter because Range fields are left out of it.
        received.remove_prefix(reading.length);
    }
}

std::string randomToken() {
    std::random_device device;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        // Each draw gives 32 bits as eight digits, and the padding keeps the length fixed: 0x2a
        // becomes 0000002a. Four draws make 32 digits.
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(device()));
        token += part;
    }
    return token;
}

}  // namespace zidizaz::tune
