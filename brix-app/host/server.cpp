#include "brix-app/host/server.hpp"

#include <algorithm>
#include <array>
#include <future>
#include <list>
#include <span>

#include "brix-app/host/dispatch.hpp"
#include "brix-app/host/request_reader.hpp"
#include "marl-base/clock.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

constexpr double stop_poll_s = 0.2;
/// How long a refused client may go on sending; shorter where the accept loop itself does the waiting.
constexpr double linger_s = 1;
constexpr double accept_linger_s = 0.02;

bool is_allowed_host(std::span<const std::string> allowed_hosts, std::optional<std::string_view> host) {
    return host && std::ranges::count(allowed_hosts, *host) > 0;
}

bool comes_from_our_page(std::span<const std::string> allowed_hosts, const Request& request) {
    const auto origin = request.header("origin");
    const auto site = request.header("sec-fetch-site");
    return (!origin || is_allowed_host(allowed_hosts, strip_prefix(*origin, "http://"))) &&
           (!site || site == "none" || site == "same-origin");
}

/// Takes the same time wherever the texts differ.
bool same_secret(std::string_view given, std::string_view secret) {
    if (given.size() != secret.size()) return false;
    volatile int difference = 0;
    for (size_t i = 0; i < secret.size(); ++i) difference = difference | (given[i] ^ secret[i]);
    return difference == 0;
}

ApiResult<Response> admit(const AppState& app, const Request& request) {
    if (!is_allowed_host(app.allowed_hosts, request.header("host"))) return api_error(421, "hote", "hôte inattendu");
    if (!comes_from_our_page(app.allowed_hosts, request))
        return api_error(403, "origine", "appel venu d'une autre page");
    if (!request.path.starts_with(api_prefix)) {
        if (!request.is_get()) return method_error();
        return page_file(app.ui_source, request.path, app.token);
    }
    if (!same_secret(request.header("x-brix-jeton").value_or(""), app.token)) {
        return api_error(403, "jeton", "jeton absent ou faux : recharger la page");
    }
    return dispatch_api(app, request).with_header("Cache-Control", "no-store");
}

void write_response(Socket& socket, const Response& response, bool head_only, const ServerLimits& limits) {
    if (socket.send(as_bytes(response_head(response)), limits.send_timeout_s) && !head_only) {
        std::ignore = socket.send(as_bytes(response.body), limits.send_timeout_s);
    }
}

/// Closing over unread input resets the connection, and the client would never see why it was refused.
void refuse_connection(Socket& socket, const ApiError& error, double patience_s, const ServerLimits& limits) {
    write_response(socket, error_response(error), false, limits);
    socket.finish_sending();
    std::array<uint8_t, 8192> dropped;
    for (const Stopwatch waited; waited.seconds() < patience_s;) {
        if (socket.receive(dropped, patience_s - waited.seconds()).value_or(0) == 0) return;
    }
}

void serve_connection(const AppState& app, Socket& socket, const ServerLimits& limits) {
    // A client that sends a byte now and then would hold its slot for days on the time-out of each read alone.
    const Stopwatch reading;
    const auto request = read_request([&](std::span<uint8_t> into) -> std::optional<size_t> {
        const double left_s = limits.request_time_s - reading.seconds();
        if (left_s <= 0) return std::nullopt;
        const auto got = socket.receive(into, std::min(limits.receive_timeout_s, left_s));
        return got ? std::optional(*got) : std::nullopt;
    });
    if (!request) {
        refuse_connection(socket, request.error(), linger_s, limits);
    } else if (*request) {
        write_response(socket, answer_request(app, **request), (*request)->method == "HEAD", limits);
    }
}

/// A connection counts as live until its thread ends, however that comes about.
using LiveConnections = std::list<std::future<void>>;

bool try_to_serve(LiveConnections& live, const AppState& app, const std::shared_ptr<std::optional<Socket>>& accepted,
                  const ServerLimits& limits) try {
    live.remove_if(
        [](const auto& ended) { return ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    if (live.size() >= limits.connections) return false;
    live.push_back(std::async(std::launch::async, [&app, accepted, limits] {
        Socket socket = *std::exchange(*accepted, std::nullopt);
        serve_connection(app, socket, limits);
    }));
    return true;
} catch (const std::system_error&) {
    return false;
}

}  // namespace

Response answer_request(const AppState& app, const Request& request) {
    auto response = admit(app, request);
    return response ? *std::move(response) : error_response(response.error());
}

void accept_loop(const AppState& app, Listener& listener, const std::stop_token& stop, ServerLimits limits) {
    LiveConnections live;
    while (!stop.stop_requested()) {
        auto socket = listener.accept(stop_poll_s);
        if (!socket) continue;
        // Shared, so that it is still ours to answer on when no thread can be had.
        const auto accepted = std::make_shared<std::optional<Socket>>(*std::move(socket));
        if (!try_to_serve(live, app, accepted, limits)) {
            refuse_connection(**accepted, {503, "connexions", "trop de connexions"}, accept_linger_s, limits);
        }
    }
}

}  // namespace brix::app
