/*
 * Runs each request through synchronous WinHTTP calls on a session handle that is opened at the
 * first request and kept. `stream` opens a connection and a request, sends it, reads the head, and
 * then pulls the body block by block into the receiver. One stopwatch, started before all of this,
 * gives the body the time that the earlier steps left. The steps return an `HttpError` on failure,
 * and the handles of the exchange close when `stream` returns.
 */
#include <windows.h>
#include <winsock2.h>

#include <winhttp.h>

#include "marl-base/clock.hpp"
#include "marl-base/math.hpp"
#include "marl-base/number.hpp"
#include "marl-base/platform/https.hpp"
#include "marl-base/platform/windows.hpp"
#include "marl-base/text.hpp"

namespace marl {
namespace {

using Internet = std::unique_ptr<void, decltype(&WinHttpCloseHandle)>;
template <class T = void>
using HttpResult = Result<T, HttpError>;

// The default argument is read at the place of the call, so `failure()` must come right after the
// call that failed, before another one changes the thread's last error. WinHTTP's own messages are
// stored in winhttp.dll, hence the module.
std::unexpected<HttpError> failure(DWORD number = GetLastError()) {
    using enum HttpError::Kind;
    const HttpError::Kind kind = number == ERROR_WINHTTP_TIMEOUT || number == WSAETIMEDOUT ? Timeout
                                 : number == ERROR_WINHTTP_NAME_NOT_RESOLVED               ? HostNotFound
                                 : number == ERROR_WINHTTP_CANNOT_CONNECT                  ? Connection
                                 : number == ERROR_WINHTTP_SECURE_FAILURE                  ? Tls
                                                                                           : Other;
    return std::unexpected(HttpError{kind, system_message(number, GetModuleHandleW(L"winhttp.dll"))});
}

HttpResult<Internet> adopt(HINTERNET handle) {
    // WinHTTP reports failure with a null handle, and the last error is still the one of the call
    // that produced it.
    if (!handle) return failure();
    return Internet(handle, WinHttpCloseHandle);
}

void set_option(const Internet& handle, DWORD option, DWORD value) {
    WinHttpSetOption(handle.get(), option, &value, sizeof value);
}

/// At least 1, since 0 means no limit.
DWORD milliseconds(double seconds) { return static_cast<DWORD>(std::max(ceil_to<int>(seconds * 1000), 1)); }

// Members are destroyed in reverse order, so the request closes before the connection it was
// opened on.
struct Exchange {
    Internet connection;
    Internet request;
};

HttpResult<Exchange> open_exchange(const Internet& session, const HttpRequest& request) {
    const std::wstring url = to_wide(request.url);
    constexpr DWORD wanted = static_cast<DWORD>(-1);
    // A length of -1 with a null pointer asks WinHttpCrackUrl to point into `url` instead of
    // copying, so `url` must stay alive until the request is opened.
    URL_COMPONENTS parts{.dwStructSize = sizeof parts, .dwHostNameLength = wanted, .dwUrlPathLength = wanted};
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return failure();
    // The host is not null-terminated inside the address, as the port or path follows it, so it
    // needs a copy of its own. The path needs none: it ends where `url` ends, as in "/a?b=1".
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    MARL_TRY(Internet connection, adopt(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0)));

    // The path runs on to the end of the address, its query included, and is already escaped.
    const DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                        (parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
    MARL_TRY(Internet handle, adopt(WinHttpOpenRequest(connection.get(), request.body ? L"POST" : L"GET",
                                                       parts.lpszUrlPath, nullptr, nullptr, nullptr, flags)));
    if (request.max_redirects > 0) {
        set_option(handle, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, static_cast<DWORD>(request.max_redirects));
    } else {
        // The redirection itself then comes back as the reply, with its status and headers.
        set_option(handle, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS);
    }
    if (!find_header(request.headers, "Accept-Encoding")) {
        set_option(handle, WINHTTP_OPTION_DECOMPRESSION, WINHTTP_DECOMPRESSION_FLAG_GZIP);
    }
    return Exchange{std::move(connection), std::move(handle)};
}

HttpResult<> send_and_wait(const Internet& handle, const HttpRequest& request) {
    // The connection limit applies to the name lookup and to connecting, each on its own. Neither
    // this nor the head's limit may exceed the limit of the whole exchange.
    const auto connect = static_cast<int>(milliseconds(min_of(request.connect_timeout_s, request.timeout_s)));
    // With a head limit of 10 s and a total of 120 s this is 10000; without a head limit it is
    // 120000, as the minimum replaces infinity before the conversion to an integer.
    const DWORD head = milliseconds(min_of(request.head_timeout_s.value_or(infinity), request.timeout_s));
    WinHttpSetTimeouts(handle.get(), connect, connect, static_cast<int>(head), static_cast<int>(head));
    set_option(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, head);

    std::wstring headers;
    for (const auto& [name, value] : request.headers) headers += to_wide(name + ": " + value + "\r\n");
    // A copy, because WinHttpSendRequest takes a pointer to non-const data. It has to stay in
    // place until WinHttpReceiveResponse has returned.
    std::string body = request.body.value_or("");
    const auto size = static_cast<DWORD>(body.size());
    if (!WinHttpSendRequest(handle.get(), headers.empty() ? nullptr : headers.c_str(),
                            static_cast<DWORD>(headers.size()), body.data(), size, size, 0) ||
        !WinHttpReceiveResponse(handle.get(), nullptr)) {
        return failure();
    }
    return {};
}

HttpResult<HttpHead> read_head(const Internet& handle) {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &status,
                             &size, nullptr)) {
        return failure();
    }
    size = 0;
    // This call is expected to fail: with no buffer it only stores the size needed, in bytes, the
    // terminator included. 200 bytes make a string of 100 characters. A real error shows up in the
    // second call.
    WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, nullptr, &size, nullptr);
    std::wstring raw(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr, raw.data(), &size, nullptr)) {
        return failure();
    }

    HttpHead head{.status = static_cast<int>(status)};
    // Going through `c_str()` leaves out the terminator that the buffer holds.
    const std::string lines = from_wide(raw.c_str());
    for (const std::string_view line : split(lines, '\n')) {
        const auto field = split_once(line, ":");
        // A status line is skipped by its start, since its reason text could contain a colon.
        // `trim` removes the carriage return that splitting at the line feed leaves.
        if (field && !line.starts_with("HTTP/")) head.headers.emplace_back(field->first, trim(field->second));
    }
    return head;
}

/// The size that the body will have as it is handed to us; 0 when that is not known.
uint64_t announced_size(const HttpHead& head) {
    // Content-Length counts the encoded bytes, while `read_body` counts what it receives after
    // decoding, so the two could not be compared.
    if (find_header(head.headers, "Content-Encoding")) return 0;
    return parse_u64(find_header(head.headers, "Content-Length").value_or("")).value_or(0);
}

HttpResult<> read_body(const Internet& handle, uint64_t announced, const std::function<double()>& seconds_left,
                       const HttpReceiver& receiver) {
    Bytes block(1 << 16);
    for (uint64_t received = 0;;) {
        if (seconds_left() <= 0) return failure(ERROR_WINHTTP_TIMEOUT);
        // Set anew for each block, so that a single read cannot wait longer than what remains of
        // the whole exchange.
        set_option(handle, WINHTTP_OPTION_RECEIVE_TIMEOUT, milliseconds(seconds_left()));
        // Asking only for what has come keeps those bytes when the connection then breaks.
        DWORD got = 0;
        const bool read =
            WinHttpQueryDataAvailable(handle.get(), &got) &&
            (got == 0 || WinHttpReadData(handle.get(), block.data(), std::min<DWORD>(got, block.size()), &got));
        // A broken connection goes on to the check below, which tells a cut from an expired time
        // limit.
        if (!read && GetLastError() != ERROR_WINHTTP_CONNECTION_ERROR) return failure();
        // Some systems report a connection that died or stalled as the plain end of the body.
        if (!read || (got == 0 && received < announced)) {
            if (seconds_left() <= 0) return failure(ERROR_WINHTTP_TIMEOUT);
            return std::unexpected(HttpError{HttpError::Kind::Cut, "connexion fermée"});
        }
        // A receiver that has had enough ends the exchange without an error, just like the end of
        // the body.
        if (got == 0 || !receiver.on_body(ByteView(block).first(got))) return {};
        received += got;
    }
}

}  // namespace

struct HttpClient::Session {
    std::string user_agent;
    Internet handle{nullptr, WinHttpCloseHandle};
};

HttpClient::HttpClient(std::string user_agent) : session_(new Session{std::move(user_agent)}) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

HttpResult<> HttpClient::stream(const HttpRequest& request, const HttpReceiver& receiver) {
    const Stopwatch elapsed;
    if (!session_->handle) {
        // Kept for later requests, since WinHTTP reuses open connections within a session.
        MARL_TRY(session_->handle, adopt(WinHttpOpen(to_wide(session_->user_agent).c_str(),
                                                     WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, nullptr, nullptr, 0)));
    }
    MARL_TRY(const Exchange exchange, open_exchange(session_->handle, request));
    MARL_TRY(send_and_wait(exchange.request, request));
    MARL_TRY(const HttpHead head, read_head(exchange.request));
    if (!receiver.on_head(head)) return {};
    const auto seconds_left = [&] { return request.timeout_s - elapsed.seconds(); };
    return read_body(exchange.request, announced_size(head), seconds_left, receiver);
}

}  // namespace marl
