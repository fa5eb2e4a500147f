// SPDX-License-Identifier: BSD-2-Clause
#include "tune/tune_server.h"

#include <httplib.h>

#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>

#include "preview/frame_figures.h"
#include "tune/page_assets.h"
#include "tune/reproducing_command.h"
#include "tune/request_parameters.h"

namespace zidizaz::tune {
namespace {

constexpr char kLoopback[] = "127.0.0.1";

// The page loads only its own script and style and talks only to this server.
constexpr char kPagePolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob: data:; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

std::string jsonString(const std::string& text) {
    std::string json = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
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
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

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

std::string clipJson(const ClipDescription& clip, const StartingPoint& start) {
    return "{\"path\":" + jsonString(clip.path) + ",\"width\":" + std::to_string(clip.width) +
           ",\"height\":" + std::to_string(clip.height) + ",\"frames\":" + std::to_string(clip.frames) +
           ",\"colourSpace\":" + jsonString(clip.colourSpace) + ",\"bitDepth\":" + std::to_string(clip.bitDepth) +
           ",\"range\":\"" + rangeName(clip.range) + "\",\"unitsPerCode\":" +
           jsonNumber(preview::workingUnitsPerCode(clip.range)) + ",\"controls\":{\"strength\":" +
           rangeJson(kStrengthRange) + ",\"threshold\":" + rangeJson(kThresholdRange) +
           ",\"mode\":" + rangeJson(kModeRange) + "},\"start\":{\"frame\":" + std::to_string(start.frame) +
           ",\"controls\":" + controlsJson(start.controls) + "}}";
}

std::string figuresJson(const ClipDescription& clip, const FrameFigures& figures, const zidizaz_settings& controls) {
    return "{\"smoothedShare\":" + jsonNumber(figures.smoothedShare) + ",\"blockiness\":{\"source\":" +
           jsonNumber(figures.sourceBlockiness) + ",\"filtered\":" + jsonNumber(figures.filteredBlockiness) +
           "},\"command\":" + jsonString(reproducingCommand(clip.path, controls)) +
           ",\"editor\":" + jsonString(editorSettings(controls)) + "}";
}

void refuse(httplib::Response& response, int status, const std::string& message) {
    response.status = status;
    response.set_content(message + "\n", "text/plain; charset=utf-8");
}

// Equal strings take the same time to compare whatever they hold.
bool sameToken(const std::string& given, const std::string& token) {
    if (given.size() != token.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

}  // namespace

TuneServer::TuneServer(FrameRenderer& renderer, const StartingPoint& start, std::string token)
    : renderer_(renderer), start_(start), token_(std::move(token)), server_(std::make_unique<httplib::Server>()) {
    httplib::Server& server = *server_;
    // Requests are small; nothing the page sends has a body.
    server.set_payload_max_length(0);

    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("X-Frame-Options", "DENY");
        const std::string host = request.get_header_value("Host");
        const std::string port = std::to_string(port_);
        if (host != std::string(kLoopback) + ":" + port && host != "localhost:" + port) {
            refuse(response, 403,
                   "this server answers only requests for " + std::string(kLoopback) + ":" + port + " (Host was '" +
                       host.substr(0, 80) + "')");
            return httplib::Server::HandlerResponse::Handled;
        }
        const std::string prefix = "/" + token_;
        const std::string given = request.path.substr(0, std::min(request.path.find('/', 1), request.path.size()));
        if (!sameToken(given, prefix)) {
            refuse(response, 403, "this address lacks the token; open the address that zidizaz tune printed");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (request.method != "GET" && request.method != "HEAD") {
            response.set_header("Allow", "GET, HEAD");
            refuse(response, 405, request.method.substr(0, 20) + " is not served here; the page only reads");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string path = request.path.substr(token_.size() + 1);
        if (path.empty()) {
            response.status = 308;
            response.set_header("Location", "/" + token_ + "/");
            return;
        }
        const ClipDescription& clip = renderer_.clip();
        if (path == "/api/clip" || path == "/api/figures" || path == "/api/view") {
            if (path == "/api/clip") {
                if (!request.params.empty()) throw RequestError(400, "api/clip takes no parameters");
                response.set_content(clipJson(clip, start_), "application/json");
                return;
            }
            const bool view = path == "/api/view";
            const FrameRequest frame = parseFrameRequest(request.params, clip.frames, view);
            if (view) {
                // Sent from where it was drawn, not copied into the response first.
                auto rgba = std::make_shared<const std::vector<std::uint8_t>>(
                    renderer_.viewRgba(frame.view, frame.frame, frame.controls));
                response.set_content_provider(
                    rgba->size(), "application/octet-stream",
                    [rgba](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                        return sink.write(reinterpret_cast<const char*>(rgba->data()) + offset, length);
                    });
            } else {
                response.set_content(figuresJson(clip, renderer_.figures(frame.frame, frame.controls), frame.controls),
                                     "application/json");
            }
            return;
        }
        const PageAsset* asset = findPageAsset(path == "/" ? "index.html" : path.substr(1));
        if (asset == nullptr || !request.params.empty()) {
            throw RequestError(404, "no such page: " + path.substr(0, 80));
        }
        if (std::string_view(asset->contentType).rfind("text/html", 0) == 0) {
            response.set_header("Content-Security-Policy", kPagePolicy);
        }
        response.set_content(asset->bytes, asset->size, asset->contentType);
    });

    // Handlers report refusals as RequestError; anything else (a frame that
    // can no longer be read, say) is the server's trouble, not the page's.
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr failure) {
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

TuneServer::~TuneServer() = default;

int TuneServer::bind(int port) {
    const bool bound = port == 0 ? (port_ = server_->bind_to_any_port(kLoopback)) > 0 : server_->bind_to_port(kLoopback, port);
    if (!bound) {
        throw std::runtime_error(port == 0 ? std::string("cannot listen on ") + kLoopback + ": no port is free"
                                           : std::string("cannot listen on ") + kLoopback + ":" + std::to_string(port) +
                                                 " (is another program using it? try another --port, or none)");
    }
    if (port != 0) port_ = port;
    return port_;
}

std::string TuneServer::url() const { return "http://" + std::string(kLoopback) + ":" + std::to_string(port_) + "/" + token_ + "/"; }

void TuneServer::serve() { server_->listen_after_bind(); }

void TuneServer::stop() { server_->stop(); }

std::string randomToken() {
    std::random_device device;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(device()));
        token += part;
    }
    return token;
}

}  // namespace zidizaz::tune
