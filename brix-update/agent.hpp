#pragma once

#include "brix-update/error.hpp"
#include "marl-base/platform/https.hpp"

namespace brix::update {

/// "scheme://host:port" of an address that updates may come from: HTTPS, or plain HTTP to this machine.
[[nodiscard]] std::optional<std::string> service_origin(std::string_view address);

/// The client of one check or one download. It speaks to one origin and follows no redirect.
struct UpdateAgent {
    std::string origin;
    HttpClient client;
};

[[nodiscard]] UpdateResult<UpdateAgent> make_update_agent(std::string_view service_address);

/// A GET with the agent's rules and time limits.
[[nodiscard]] HttpRequest service_request(std::string address, double timeout_s);

[[nodiscard]] UpdateFailure network_error(const HttpError& failure);
[[nodiscard]] UpdateFailure status_error(int status);
[[nodiscard]] UpdateFailure too_much_error();

}  // namespace brix::update
