#pragma once

#include <stop_token>

#include "brix-app/host/app_state.hpp"
#include "marl-base/platform/socket.hpp"

// Any program of the machine and any site in a browser can reach the listener, so the server admits only the page
// that it served itself: by the Host header, by the origin, and by the token that only that page holds.

namespace brix::app {

/// Any client may hold one of the `connections` for a whole request time, however slowly it sends. Beyond them, a
/// connection is spare: it must bring its whole request within the spare time, and while all the spares are taken,
/// the oldest one still reading gives way to a newcomer. So a client whose request arrives whole is served at once
/// however many others trickle theirs in.
struct ServerLimits {
    size_t connections = 32;
    size_t spare_connections = 32;
    double receive_timeout_s = 15;    ///< for each read
    double request_time_s = 30;       ///< for the whole head and body, whatever their pace
    double spare_request_time_s = 2;  ///< the same on a spare connection
    double send_timeout_s = 30;
};

/// The answer to a whole request: the checks, then the API or a page file.
[[nodiscard]] Response answer_request(const AppState& app, const Request& request);

/// Serves each connection on a thread of its own, one request and one answer, until asked to stop.
/// It then waits for the connections under way.
void accept_loop(const AppState& app, Listener& listener, const std::stop_token& stop = {}, ServerLimits limits = {});

}  // namespace brix::app
