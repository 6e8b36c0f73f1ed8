/*
 * Looks up headers, escapes text for URLs, and builds `fetch` on `stream`: two lambdas fill one
 * reply, head first, then body blocks, and an overrun of the limit is judged after the exchange.
 */
#include "marl-base/platform/https.hpp"

#include "marl-base/out.hpp"
#include "marl-base/text.hpp"

namespace marl {

std::optional<std::string_view> find_header(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equals_ignoring_case(key, name)) return value;
    }
    return std::nullopt;
}

std::string percent_encode(std::string_view text) {
    std::string encoded;
    for (const char c : text) {
        if (is_alphanumeric(c) || std::string_view("-_.~").contains(c)) {
            encoded += c;
        } else {
            // The cast keeps a byte above 0x7F from turning negative where char is signed: 0xC3
            // gives "%C3".
            encoded += format("%{:02X}", static_cast<uint8_t>(c));
        }
    }
    return encoded;
}

std::string percent_decode(std::string_view text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        // "%41b%4" gives "Ab%4": the last "%" has only one character after it.
        const auto escape = text[i] == '%' && i + 2 < text.size() ? from_hex(text.substr(i + 1, 2)) : std::nullopt;
        decoded += escape ? static_cast<char>(escape->front()) : text[i];
        if (escape) i += 2;
    }
    return decoded;
}

Result<HttpReply, HttpError> HttpClient::fetch(const HttpRequest& request, uint64_t max_body_bytes) {
    HttpReply reply;
    bool too_large = false;
    const auto keep_head = [&](const HttpHead& head) {
        static_cast<HttpHead&>(reply) = head;
        return true;
    };
    const auto keep_body = [&](ByteView bytes) {
        // The body never grows past the limit, so this subtraction cannot wrap around.
        too_large = bytes.size() > max_body_bytes - reply.body.size();
        if (!too_large) put_bytes(reply.body, bytes);
        return !too_large;
    };
    MARL_TRY(stream(request, {keep_head, keep_body}));
    // With another status, the blocks kept before the overrun are returned as the body.
    if (too_large && reply.status == 200) {
        return std::unexpected(
            HttpError{HttpError::Kind::TooLarge, format("réponse de plus de {} octets", max_body_bytes)});
    }
    return reply;
}

}  // namespace marl
