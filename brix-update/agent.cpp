/*
 * Decides which addresses updates may come from, and gives requests and failures their common
 * form. `make_update_agent` keeps only the normalised origin that `service_origin` returns, so the
 * path and query of the configured address are dropped.
 */
#include "brix-update/agent.hpp"

#include <algorithm>

#include "marl-base/number.hpp"
#include "marl-base/text.hpp"

namespace brix::update {

std::optional<std::string> service_origin(std::string_view address) {
    const auto sides = split_once(address, "://");
    if (!sides) return std::nullopt;
    const std::string scheme = ascii_lower(sides->first);
    // The host, with its port, ends at the first "/", "?" or "#".
    std::string host = ascii_lower(sides->second.substr(0, sides->second.find_first_of("/?#")));
    // No "@", "\" or "%": clients disagree on which host such an address means.
    const auto is_plain = [](char c) { return is_alphanumeric(c) || std::string_view("-._:[]").contains(c); };
    if (!std::ranges::all_of(host, is_plain)) return std::nullopt;

    // Other schemes get 80 as well, but are refused below.
    std::optional<uint32_t> port = scheme == "https" ? 443 : 80;
    // A final "]" means that the last colon belongs to an IPv6 literal: "[::1]" keeps the default
    // port, while "[::1]:8080" gives 8080. A port that is not a number leaves `port` empty, which
    // refuses the address.
    if (const size_t colon = host.rfind(':'); colon != host.npos && !host.ends_with(']')) {
        port = parse_u32(host.substr(colon + 1));
        host.resize(colon);
    }
    const bool is_local = host == "127.0.0.1" || host == "localhost" || host == "[::1]";
    if (host.empty() || !port || !(scheme == "https" || (scheme == "http" && is_local))) return std::nullopt;
    return format("{}://{}:{}", scheme, host, *port);
}

UpdateResult<UpdateAgent> make_update_agent(std::string_view service_address) {
    const auto origin = service_origin(service_address);
    if (!origin) return error_about("source", "adresse de mise à jour refusée (HTTPS exigé) : {}", service_address);
    return UpdateAgent{*origin, HttpClient("stagewright-maj/1")};
}

HttpRequest service_request(std::string address, double timeout_s) {
    return {
        .url = std::move(address),
        .headers = {{"Accept-Encoding", "identity"}},
        .max_redirects = 0,
        .connect_timeout_s = 20,
        .head_timeout_s = 60,
        .timeout_s = timeout_s,
    };
}

UpdateFailure network_error(const HttpError& failure) {
    if (failure.kind == HttpError::Kind::Timeout) return error_about("reseau", "{}", "délai dépassé");
    if (failure.kind == HttpError::Kind::TooLarge) return too_much_error();
    return error_about("reseau", "réseau : {}", failure.message);
}

UpdateFailure status_error(int status) {
    return error_about("http", "le service des mises à jour répond {}", std::to_string(status));
}

UpdateFailure too_much_error() { return update_error("taille", "le serveur envoie plus que prévu"); }

}  // namespace brix::update
