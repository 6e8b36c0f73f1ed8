#include "brix-app/host/server.hpp"

#include <algorithm>
#include <array>
#include <atomic>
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
/// How often a spare connection looks whether it must give way.
constexpr double give_way_poll_s = 0.05;
/// How long a refused client may go on sending; shorter where a slot or the accept loop itself waits meanwhile.
constexpr double linger_s = 1;
constexpr double short_linger_s = 0.02;

/// Threads of spare connections, those that gave way and have yet to end included, for each spare slot.
constexpr size_t max_spare_threads_per_slot = 4;

const ApiError too_many_connections{503, "connexions", "trop de connexions"};

/// Where the reading of a connection's request stands. Its thread and the accept loop both change it, once.
enum class Reading { UnderWay, Done, GivenWay };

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

void serve_connection(const AppState& app, Socket& socket, const ServerLimits& limits, bool spare,
                      std::atomic<Reading>& reading) {
    // A client that sends a byte now and then would hold its slot for days on the time-out of each read alone.
    const double request_time_s = spare ? limits.spare_request_time_s : limits.request_time_s;
    const Stopwatch since_start;
    const auto request = read_request([&](std::span<uint8_t> into) -> std::optional<size_t> {
        for (const Stopwatch waiting; reading == Reading::UnderWay;) {
            const double left_s =
                std::min(limits.receive_timeout_s - waiting.seconds(), request_time_s - since_start.seconds());
            if (left_s <= 0) break;
            const auto got = socket.receive(into, spare ? std::min(left_s, give_way_poll_s) : left_s);
            if (got) return *got;
            if (got.error().code != std::errc::timed_out) break;
        }
        return std::nullopt;
    });
    Reading under_way = Reading::UnderWay;
    const bool gave_way = !reading.compare_exchange_strong(under_way, Reading::Done);
    const bool late = spare && since_start.seconds() >= request_time_s;
    if (gave_way || (late && request && !*request)) {
        refuse_connection(socket, too_many_connections, short_linger_s, limits);
    } else if (!request) {
        refuse_connection(socket, request.error(), linger_s, limits);
    } else if (*request) {
        write_response(socket, answer_request(app, **request), (*request)->method == "HEAD", limits);
    }
}

/// A connection counts as live until its thread ends, however that comes about.
struct LiveConnection {
    std::future<void> ended;
    bool spare = false;
    std::shared_ptr<std::atomic<Reading>> reading;
};
using LiveConnections = std::list<LiveConnection>;

/// Asks the oldest spare connection still reading its request to give way; false when none is.
bool make_way(LiveConnections& live) {
    for (LiveConnection& connection : live) {
        Reading under_way = Reading::UnderWay;
        if (connection.spare && connection.reading->compare_exchange_strong(under_way, Reading::GivenWay)) return true;
    }
    return false;
}

size_t count(const LiveConnections& live, bool (*which)(const LiveConnection&)) {
    return static_cast<size_t>(std::ranges::count_if(live, which));
}

bool is_spare(const LiveConnection& connection) { return connection.spare; }
bool holds_a_spare(const LiveConnection& connection) {
    return connection.spare && *connection.reading != Reading::GivenWay;
}

/// Whether a new connection has a slot; false when every one is taken by a request under way.
bool find_slot(LiveConnections& live, bool spare, const ServerLimits& limits) {
    if (!spare) return true;
    // Those that gave way end within moments; until they do, a flood of newcomers must not make threads without end.
    if (count(live, is_spare) >= max_spare_threads_per_slot * limits.spare_connections) return false;
    return count(live, holds_a_spare) < limits.spare_connections || make_way(live);
}

bool try_to_serve(LiveConnections& live, const AppState& app, const std::shared_ptr<std::optional<Socket>>& accepted,
                  const ServerLimits& limits) try {
    live.remove_if([](const LiveConnection& connection) {
        return connection.ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    const bool spare = live.size() - count(live, is_spare) >= limits.connections;
    if (!find_slot(live, spare, limits)) return false;
    auto reading = std::make_shared<std::atomic<Reading>>(Reading::UnderWay);
    live.push_back({std::async(std::launch::async,
                               [&app, accepted, limits, spare, reading] {
                                   Socket socket = *std::exchange(*accepted, std::nullopt);
                                   serve_connection(app, socket, limits, spare, *reading);
                               }),
                    spare, reading});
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
            refuse_connection(**accepted, too_many_connections, short_linger_s, limits);
        }
    }
}

}  // namespace brix::app
