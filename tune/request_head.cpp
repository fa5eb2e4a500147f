// SPDX-License-Identifier: BSD-2-Clause
#include "tune/request_head.h"

#include <cctype>

namespace zidizaz::tune {
namespace {

// Checks the bytes of a connection against the limits and rules for a request's head, and builds
// the cleaned head that is handed on. Nothing is kept between calls: while the head is incomplete,
// the caller comes back with the same bytes and more, and reading starts again from the first.
// Each line is scanned byte by byte up to its CR LF, then judged as a field; the first fault ends
// the reading with a status and a reason, which can be made into a whole answer to send.
HeadReading refused(int status, std::string reason) {
    HeadReading reading;
    reading.outcome = HeadReading::Outcome::kRefused;
    reading.status = status;
    reading.reason = std::move(reason);
    return reading;
}

HeadReading tooLarge() {
    return refused(431, "the request's header is too large: this server reads at most " +
                            std::to_string(kMaxHeaderFields) + " fields and " + std::to_string(kMaxHeadBytes) +
                            " bytes in all");
}

bool isTokenCharacter(unsigned char c) {
    return std::isalnum(c) != 0 || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string lowered(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The result is a view into the caller's bytes, good only as long as they are.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Values come from anywhere; a message quotes only so much of one.
std::string quoted(std::string_view text) {
    constexpr std::size_t kLongest = 40;
    std::string shown;
    for (const char c : text.substr(0, kLongest)) shown += c >= 0x20 && c < 0x7F ? c : '?';
    return "'" + shown + (text.size() > kLongest ? "...'" : "'");
}

}  // namespace

// The empty lines passed over count towards both kMaxHeadBytes and the returned length, so a
// client cannot send them without end, and the caller drops them together with the head.
HeadReading readRequestHead(std::string_view received) {
    // Empty lines before a request line are passed over, as a server should.
    std::size_t position = 0;
    while (received.substr(position, 2) == "\r\n" && position < kMaxHeadBytes) position += 2;

    std::string head;
    // The value -1 marks that the request line is still to come; once it is read the count starts
    // at 0.
    int fields = -1;  // the request line is not one
    int hosts = 0;
    for (;;) {
        const std::size_t lineStart = position;
        // Up to the CR LF that ends the line, which must come within the limits.
        for (;; ++position) {
            // The limit is tested before the end of the bytes: a head that has filled it without
            // ending is refused at once, where the other order would ask for more.
            if (position >= kMaxHeadBytes) return tooLarge();
            if (position >= received.size()) return {};
            const auto c = static_cast<unsigned char>(received[position]);
            if (c == '\r') {
                // With a limit of 16384, a CR at 16382 may still end a line, its LF being the last
                // byte allowed; a CR at 16383 is refused without waiting for the LF.
                if (position + 2 > kMaxHeadBytes) return tooLarge();  // its LF would be beyond
                if (position + 1 >= received.size()) return {};
                if (received[position + 1] != '\n') return refused(400, "the request's header holds a CR that ends no line");
                break;
            }
            if (c == '\n') return refused(400, "the request's header holds a line that ends in LF alone; lines end in CR LF");
            if ((c < 0x20 && c != '\t') || c == 0x7F) {
                return refused(400, "the request's header holds a control character");
            }
            // A CR has left the loop by now, so a request line of exactly 8000 bytes passes and
            // the 8001st byte is refused.
            if (fields < 0 && position - lineStart >= kMaxRequestLineBytes) {
                return refused(414, "the request line is longer than " + std::to_string(kMaxRequestLineBytes) + " bytes");
            }
        }
        const std::string_view line = received.substr(lineStart, position - lineStart);
        position += 2;

        if (fields < 0) {
            head.append(line).append("\r\n");
            fields = 0;
            continue;
        }
        if (line.empty()) break;
        // Fields are counted before they are judged, so a Range that is dropped below counts too:
        // the 48th field passes, the 49th does not.
        if (++fields > kMaxHeaderFields) return tooLarge();
        const std::size_t colon = line.find(':');
        const std::string_view name = line.substr(0, colon);
        if (colon == std::string_view::npos || name.empty()) {
            return refused(400, "the request's header holds a line that is no field: " + quoted(line));
        }
        // The name is not trimmed first, so "Host : x" is refused for its space, as is a folded
        // line that happens to hold a colon.
        for (const char c : name) {
            if (!isTokenCharacter(static_cast<unsigned char>(c))) {
                return refused(400, "the request's header holds a field name that is not one: " + quoted(name));
            }
        }
        const std::string field = lowered(name);
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (field == "host" && ++hosts > 1) return refused(400, "the request names its Host more than once");
        // The value is compared as text: "0" passes and is handed on, while "00" or an empty value
        // is refused.
        if (field == "content-length" && value != "0") {
            return refused(400, "a request here carries no body, but this one has a Content-Length of " + quoted(value));
        }
        if (field == "transfer-encoding") {
            return refused(400, "a request here carries no body, but this one is sent with a Transfer-Encoding");
        }
        if (field == "range" || field == "if-range") continue;
        // The line goes on as it was received; the lowered name and the trimmed value serve only
        // the comparisons.
        head.append(line).append("\r\n");
    }
    HeadReading reading;
    reading.outcome = HeadReading::Outcome::kComplete;
    // This counts bytes of `received`, not of `head`, which is shorter when empty lines were
    // skipped or fields left out.
    reading.length = position;
    reading.head = std::move(head.append("\r\n"));
    return reading;
}

std::string refusalAnswer(int status, std::string_view reason) {
    const char* phrase = status == 400   ? "Bad Request"
                         : status == 408 ? "Request Timeout"
                         : status == 414 ? "URI Too Long"
                         : status == 431 ? "Request Header Fields Too Large"
                         : status == 503 ? "Service Unavailable"
                                         : "Error";
    // The reason goes into the body alone, and its newline is added before the size is taken, so
    // that Content-Length covers it.
    const std::string body = std::string(reason) + "\n";
    return "HTTP/1.1 " + std::to_string(status) + " " + phrase +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace zidizaz::tune
