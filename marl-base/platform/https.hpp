#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "marl-base/bytes.hpp"
#include "marl-base/result.hpp"

namespace marl {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

/// The value of the first header of that name, in any case.
[[nodiscard]] std::optional<std::string_view> find_header(const HttpHeaders& headers, std::string_view name);

/// Every byte but letters, digits and "-_.~" as %XX.
[[nodiscard]] std::string percent_encode(std::string_view text);
/// A malformed escape stays as it is; so does "+".
[[nodiscard]] std::string percent_decode(std::string_view text);

struct HttpRequest {
    std::string url;
    HttpHeaders headers;              ///< gzip is accepted and decoded unless "Accept-Encoding" is given
    std::optional<std::string> body;  ///< a POST when present, else a GET
    int max_redirects = 10;           ///< with 0, a redirection is a reply like any other
    double connect_timeout_s = 30;
    std::optional<double> head_timeout_s;  ///< for the reply's head, when shorter than `timeout_s`
    double timeout_s = 120;                ///< for the whole exchange
};

struct HttpHead {
    int status = 0;
    HttpHeaders headers;
};

struct HttpReply : HttpHead {
    Bytes body;
};

struct HttpError {
    enum class Kind {
        Timeout,
        HostNotFound,
        Connection,  ///< refused or unreachable
        Tls,
        Cut,       ///< closed before the end of the body
        TooLarge,  ///< over the limit given to `fetch`
        Other,
    };
    Kind kind = Kind::Other;
    std::string message;  ///< the transport's own
};

/// Takes a reply as it arrives. Either call ends the exchange, without an error, by returning false.
struct HttpReceiver {
    std::function<bool(const HttpHead&)> on_head;
    std::function<bool(ByteView)> on_body;
};

/// An HTTP and HTTPS client that verifies certificates against the system's and keeps connections open.
/// One request at a time. An error status is a reply like any other.
class HttpClient {
public:
    explicit HttpClient(std::string user_agent);
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    [[nodiscard]] Result<void, HttpError> stream(const HttpRequest& request, const HttpReceiver& receiver);

    /// The whole reply. An error status keeps what fits of its body, so that `TooLarge` never hides it.
    [[nodiscard]] Result<HttpReply, HttpError> fetch(const HttpRequest& request, uint64_t max_body_bytes);

private:
    struct Session;
    std::unique_ptr<Session> session_;
};

}  // namespace marl
