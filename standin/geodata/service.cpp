/*
 * Plays the map services on loopback and lets a test spoil their answers. The server calls answer,
 * which has record log the request and pick a rule; unless that rule holds a reply, true_answer
 * chooses the service by path. The test may change rules and collect requests meanwhile from its
 * own thread, so mutex_ guards both lists.
 */
#include "standin/geodata/service.hpp"

#include <utility>

#include "marl-base/clock.hpp"
#include "standin/geodata/answers.hpp"

namespace standin {
namespace {

constexpr std::string_view error_page =
    "<html><body><p><strong style=\"color:#FF0000\">Error</strong>: The server is too busy. </p></body></html>";

ServedReply true_answer(const ServedRequest& request) {
    if (request.path().ends_with("/api/interpreter")) return answer_overpass(request);
    if (request.path() == "/wms-r/wms") return answer_wms(request);
    if (request.path() == "/wfs/ows") return answer_wfs(request);
    return {404};
}

}  // namespace

std::string road_place_text(double distance_m) {
    const valley::Place place = valley::main_road_place(distance_m);
    return marl::format("{:.6f},{:.6f}", place.lat, place.lon);
}

GeodataService::GeodataService() {
    // A request may arrive before server_ is assigned, so answer must not use it.
    auto server = LoopbackServer::start([this](const ServedRequest& request) { return answer(request); });
    if (!server) fatal("no loopback port: " + server.error().text());
    server_ = std::move(*server);
}

void GeodataService::misbehave(std::string match, Fault fault, size_t times) {
    // Fault::Cut leaves the reply empty, which answer takes as the order to halve the true one.
    std::optional<ServedReply> reply;
    if (fault == Fault::Fail) reply = ServedReply{503};
    if (fault == Fault::Stall) reply = ServedReply{.stall = true};
    if (fault == Fault::Rubbish) reply = ServedReply{200, std::string(error_page)};
    add_rule({std::move(match), std::move(reply), times});
}

void GeodataService::answer_with(std::string match, ServedReply reply, size_t times) {
    add_rule({std::move(match), std::move(reply), times});
}

void GeodataService::add_rule(Rule rule) {
    const std::lock_guard lock(mutex_);
    rules_.push_back(std::move(rule));
}

void GeodataService::behave() {
    const std::lock_guard lock(mutex_);
    rules_.clear();
}

std::vector<ServedRequest> GeodataService::take_requests() {
    const std::lock_guard lock(mutex_);
    return std::exchange(requests_, {});
}

std::optional<GeodataService::Rule> GeodataService::record(const ServedRequest& request) {
    const std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // The first rule with uses left wins, in the order they were added. It is returned as a copy,
    // since behave may clear the list once the lock is gone.
    for (Rule& rule : rules_) {
        if (rule.times == 0 || !request.target.contains(rule.match)) continue;
        --rule.times;
        return rule;
    }
    return std::nullopt;
}

ServedReply GeodataService::answer(const ServedRequest& request) {
    const auto rule = record(request);
    if (rule && rule->reply) return *rule->reply;
    // Runs without the lock, so a slow answer does not hold up the recording of other requests.
    ServedReply reply = true_answer(request);
    if (rule) reply.cut_after = reply.body.size() / 2;
    return reply;
}

Result<> play_geodata(std::span<const std::string> arguments) {
    if (!arguments.empty()) return invalid("usage", "standin geodata");
    GeodataService service;
    println("BRIX_SERVICES={}\nFROM={}\nTO={}", service.url(), road_place_text(stage_start_m),
            road_place_text(stage_finish_m));
    for (;;) {
        system_clock().wait(60);
        // The log is not read here; emptying it every minute keeps it from growing without end.
        std::ignore = service.take_requests();
    }
}

}  // namespace standin
