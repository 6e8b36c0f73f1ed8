#pragma once

#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "standin/geodata/roads.hpp"
#include "standin/http/server.hpp"

namespace standin {

/// Where the valley's 10 km stage starts and ends on its main road.
inline constexpr double stage_start_m = 250;
inline constexpr double stage_finish_m = 10'250;

/// "lat,lon" of the main road, `distance_m` from its western end.
[[nodiscard]] std::string road_place_text(double distance_m);

enum class Fault {
    Fail,     ///< Status 503.
    Stall,    ///< No answer until the client gives up.
    Cut,      ///< The connection closes half way through the body.
    Rubbish,  ///< Status 200 and an HTML error page.
};

/// Overpass and the IGN's services for the valley, on loopback, for as long as it lives. Give `url` to the product as
/// BRIX_SERVICES or as the `services` of its context, together with a cache folder of the test's own.
class GeodataService {
public:
    static constexpr size_t always = SIZE_MAX;

    GeodataService();

    [[nodiscard]] std::string url() const { return server_->url(); }

    /// Spoil, or replace, the answers to the next `times` requests whose path and query hold `match`.
    void misbehave(std::string match, Fault fault, size_t times = always);
    void answer_with(std::string match, ServedReply reply, size_t times = always);
    void behave();

    /// The requests since the last call.
    [[nodiscard]] std::vector<ServedRequest> take_requests();

private:
    struct Rule {
        std::string match;
        std::optional<ServedReply> reply;  ///< None cuts the true answer short.
        size_t times = 0;
    };

    void add_rule(Rule rule);
    std::optional<Rule> record(const ServedRequest& request);
    ServedReply answer(const ServedRequest& request);

    std::mutex mutex_;
    std::vector<Rule> rules_;
    std::vector<ServedRequest> requests_;
    std::unique_ptr<LoopbackServer> server_;  ///< Last, so that it stops first.
};

/// `standin geodata`: prints BRIX_SERVICES, FROM and TO, then serves until the process is ended.
[[nodiscard]] Result<> play_geodata(std::span<const std::string> arguments);

}  // namespace standin
