/*
 * Runs each request as one blocking libcurl transfer on a handle that the client keeps between
 * calls. `stream` puts an `Exchange` on its stack and passes its address to the callbacks for
 * header lines, body blocks and progress, which collect the head, feed the receiver and enforce
 * the head's time limit. The options point into the request and that `Exchange`, so they are reset
 * before `stream` returns.
 */
#include <curl/curl.h>

#include "marl-base/clock.hpp"
#include "marl-base/math.hpp"
#include "marl-base/platform/https.hpp"
#include "marl-base/text.hpp"

namespace marl {
namespace {

/// One request in flight, as libcurl's callbacks see it.
struct Exchange {
    CURL* curl;
    const HttpRequest& request;
    const HttpReceiver& receiver;
    Stopwatch elapsed;
    HttpHead head;
    // Makes `give_head` pass on the head once, though it is called for each body block and again
    // after the transfer.
    bool head_given = false;
    // Set when the receiver returned false; `stream` then reports success, whatever code libcurl
    // gives for the aborted transfer.
    bool stopped = false;

    /// Waits for the body or its end, as only then is it certain that no other head follows.
    bool give_head() {
        if (!std::exchange(head_given, true)) {
            long status = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            head.status = static_cast<int>(status);
            stopped = !receiver.on_head(head);
        }
        return !stopped;
    }

    static size_t on_header_line(char* data, size_t, size_t size, Exchange* self) {
        const std::string_view line(data, size);
        if (line.starts_with("HTTP/")) {
            // Each status line starts the head afresh, so the headers of a redirection or of an
            // interim reply do not mix with the final ones. The status -1 means that a head has
            // begun, which ends the check in `on_progress`; `give_head` fills in the real number.
            self->head = {.status = -1};
        } else if (const auto field = split_once(line, ":")) {
            // The line still carries its line break, which `trim` takes off. The blank line that
            // closes a head has no colon and adds nothing.
            self->head.headers.emplace_back(field->first, trim(field->second));
        }
        return size;
    }

    static size_t on_body(char* data, size_t, size_t size, Exchange* self) {
        if (self->give_head()) self->stopped = !self->receiver.on_body(as_bytes({data, size}));
        // Taking fewer bytes than were offered makes libcurl abort the transfer.
        return self->stopped ? 0 : size;
    }

    static int on_progress(Exchange* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        // A nonzero result aborts with CURLE_ABORTED_BY_CALLBACK, which `kind_of` reports as a
        // timeout. Without a limit, the comparison with infinity is never true.
        return self->head.status == 0 && self->elapsed.seconds() > self->request.head_timeout_s.value_or(infinity);
    }
};

HttpError::Kind kind_of(CURLcode code) {
    using enum HttpError::Kind;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_ABORTED_BY_CALLBACK: return Timeout;
        case CURLE_COULDNT_RESOLVE_HOST: return HostNotFound;
        case CURLE_COULDNT_CONNECT: return Connection;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION: return Tls;
        case CURLE_PARTIAL_FILE: return Cut;
        default: return Other;
    }
}

using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

HeaderList header_list(const HttpHeaders& headers) {
    // An "Expect:" without a value stops libcurl from sending "Expect: 100-continue" with larger
    // bodies and waiting for the answer.
    curl_slist* list = curl_slist_append(nullptr, "Expect:");
    for (const auto& [name, value] : headers) list = curl_slist_append(list, (name + ": " + value).c_str());
    return {list, curl_slist_free_all};
}

void configure(CURL* curl, const HttpRequest& request) {
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request that starts on https may not be redirected to plain http.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, request.url.starts_with("https:") ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.max_redirects > 0 ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long{request.max_redirects});
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ceil_to<long>(request.connect_timeout_s * 1000));
    // Rounding up matters, as libcurl takes 0 for no limit: 0.0004 s becomes 1 ms.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, ceil_to<long>(request.timeout_s * 1000));
    if (!find_header(request.headers, "Accept-Encoding")) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    if (request.body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        // libcurl does not copy these bytes, so the request must live until the transfer ends. The
        // size set above lets the body hold null bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
    }
}

}  // namespace

struct HttpClient::Session {
    std::string user_agent;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl{nullptr, curl_easy_cleanup};
};

HttpClient::HttpClient(std::string user_agent) : session_(new Session{std::move(user_agent)}) {}
// Defaulted here and not in the header, where `Session` is still incomplete. A client that was
// moved from has no session and must not be used for `stream`.
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<void, HttpError> HttpClient::stream(const HttpRequest& request, const HttpReceiver& receiver) {
    static const CURLcode library = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (library == CURLE_OK && !session_->curl) session_->curl.reset(curl_easy_init());
    CURL* curl = session_->curl.get();
    if (!curl) return std::unexpected(HttpError{.message = curl_easy_strerror(CURLE_FAILED_INIT)});

    Exchange exchange{curl, request, receiver};
    const HeaderList headers = header_list(request.headers);
    configure(curl, request);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, session_->user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Exchange::on_header_line);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Exchange::on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Exchange::on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(curl);
    // A reply without a body never reaches `on_body`, so its head is handed over here; so is that
    // of a body cut before its first byte.
    if (code == CURLE_OK || code == CURLE_PARTIAL_FILE) exchange.give_head();
    // Drops the pointers to the locals of this call but keeps the open connections for the next
    // request.
    curl_easy_reset(curl);
    if (code == CURLE_OK || exchange.stopped) return {};
    return std::unexpected(HttpError{kind_of(code), curl_easy_strerror(code)});
}

}  // namespace marl
