/*
 * Reads one HTTP/1.x request from a byte source, in order: the head line by line, its parsing, the
 * body's size, then the body. Both reads go through one BufferedInput, since a block received for
 * the head may already hold the start of the body. Limits are checked as the bytes come in, and
 * the announced size before any of the body is read. A refusal carries its HTTP status.
 */
#include "brix-app/host/request_reader.hpp"

#include <algorithm>
#include <array>

#include "marl-base/number.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

constexpr size_t max_head_bytes = 16384;
constexpr size_t max_header_lines = 64;
constexpr size_t max_body_bytes = 1 << 20;

ApiFailure bad_request(int status, const std::string& message) {
    return api_error(status, "requete", message, {message});
}

// Keeps what one read leaves over for the next. The pending view points into the object's own
// buffer, so a copy would look into the original's, and the buffer may be refilled only once the
// view is empty. The source is held by reference and must outlive the object.
class BufferedInput {
public:
    explicit BufferedInput(const ByteSource& source) : source_(source) {}

    /// Up to `limit` bytes, ending early after `last` or at the end of the input. None on an error.
    std::optional<std::string> read(size_t limit, std::optional<char> last = std::nullopt) {
        std::string text;
        // With a limit of 0 the source is never called, so a request without a body does not wait
        // for one.
        while (text.size() < limit && !(last && text.ends_with(*last))) {
            if (pending_.empty()) {
                const auto got = source_(buffer_);
                if (!got) return std::nullopt;
                if (*got == 0) break;
                pending_ = as_text(buffer_).substr(0, *got);
            }
            std::string_view piece = pending_.substr(0, limit - text.size());
            // Cuts just after the end character: of "GET / HTTP/1.1\r\nHost: x\r\n" the first read
            // takes 16 bytes, and the rest stays pending.
            if (last && piece.contains(*last)) piece = piece.substr(0, piece.find(*last) + 1);
            text += piece;
            pending_.remove_prefix(piece.size());
        }
        return text;
    }

private:
    const ByteSource& source_;
    std::array<uint8_t, 8192> buffer_{};
    std::string_view pending_;
};

/// The request line and the header lines, without their ends.
ApiResult<std::optional<std::vector<std::string>>> read_head(BufferedInput& input) {
    std::vector<std::string> lines;
    for (size_t head_bytes = 0;;) {
        // One byte more than what is left, to tell a head of exactly 16384 bytes from a longer
        // one. The limit is thus at least 1, and an empty line means the end of the input.
        auto line = input.read(max_head_bytes + 1 - head_bytes, '\n');
        if (!line || line->empty()) return std::nullopt;
        head_bytes += line->size();
        if (head_bytes > max_head_bytes || !line->ends_with('\n')) return bad_request(431, "en-têtes trop longs");
        if (!is_utf8(*line)) return bad_request(400, "en-têtes illisibles");
        while (line->ends_with('\n') || line->ends_with('\r')) line->pop_back();
        // Blank lines before the request line are skipped, but count towards the head's bytes, so
        // they cannot go on forever. It also means that the lines returned are never empty, which
        // parse_head relies on.
        if (line->empty() && lines.empty()) continue;
        if (line->empty()) return lines;
        // The request line is among the lines: with 64 headers there are 65, and it is the 65th
        // header that is refused.
        if (lines.size() > max_header_lines) return bad_request(431, "trop d'en-têtes");
        lines.push_back(*std::move(line));
    }
}

ApiResult<Request> parse_head(std::span<const std::string> lines) {
    const auto fields = split(lines.front(), ' ');
    if (fields.size() != 3 || fields[0].empty() || !std::ranges::all_of(fields[0], is_upper) ||
        !fields[1].starts_with('/') || !fields[2].starts_with("HTTP/1.")) {
        return bad_request(400, "ligne de requête");
    }
    Request request{.method = std::string(fields[0]), .path = std::string(split(fields[1], '?').front())};

    const auto is_visible = [](char c) { return c >= '!' && c <= '~'; };
    for (const std::string& line : lines.subspan(1)) {
        const auto field = split_once(line, ":");
        // A space is not visible here, so "Host : x" is refused, and so is a continuation line,
        // which starts with one.
        if (!field || field->first.empty() || !std::ranges::all_of(field->first, is_visible)) {
            return bad_request(400, "en-tête");
        }
        request.headers.emplace_back(field->first, trim(field->second));
    }
    return request;
}

/// Every Content-Length must say the same number: were two to differ, another reader of the same bytes could take
/// another one than ours, and see the rest of the body as a request of its own.
ApiResult<size_t> body_size(const Request& request) {
    if (request.header("transfer-encoding")) return bad_request(411, "corps « chunked » refusé");
    std::optional<uint64_t> size;
    for (const auto& [name, value] : request.headers) {
        if (!equals_ignoring_case(name, "content-length")) continue;
        const auto announced = parse_u64(value);
        // "5" twice passes, "5" then "6" does not, nor does a value that is no number.
        if (!announced || (size && announced != size)) return bad_request(400, "Content-Length");
        size = announced;
    }
    if (size.value_or(0) > max_body_bytes) return bad_request(413, "corps trop gros");
    return size.value_or(0);
}

}  // namespace

ApiResult<std::optional<Request>> read_request(const ByteSource& source) {
    BufferedInput input(source);
    MARL_TRY(const auto lines, read_head(input));
    if (!lines) return std::nullopt;
    MARL_TRY(Request request, parse_head(*lines));
    MARL_TRY(const size_t size, body_size(request));
    auto body = input.read(size);
    // A body cut short is treated as a client that went away, not as an error to answer.
    if (!body || body->size() < size) return std::nullopt;
    request.body = *std::move(body);
    return request;
}

}  // namespace brix::app
