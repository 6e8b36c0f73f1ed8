#include <gtest/gtest.h>

#include <thread>

#include "marl-base/clock.hpp"
#include "marl-base/platform/socket.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

/// A client that sends its request a byte at a time, and comes back at once when it is cut off.
class Trickler {
public:
    explicit Trickler(std::string address) : address_(std::move(address)) {}

    /// Sends the next byte when it is time.
    void go_on(double byte_interval_s) {
        if (!socket_ || was_cut()) {
            socket_.reset();
            if (auto socket = Socket::connect(address_, 5)) socket_.emplace(*std::move(socket));
            sent_ = 0;
            since_byte_ = Stopwatch();
            return;
        }
        if (since_byte_.seconds() < byte_interval_s) return;
        if (!socket_->send(as_bytes(request_.substr(sent_++ % request_.size(), 1)), 1)) socket_.reset();
        since_byte_ = Stopwatch();
    }

private:
    /// Whether the server answered or closed.
    bool was_cut() {
        Bytes block(4096);
        const auto got = socket_->receive(block, 0);
        return got || got.error().code != std::errc::timed_out;
    }

    std::string address_;
    std::string request_ = "GET /api/etat HTTP/1.1\r\nX-Rien: ";
    std::optional<Socket> socket_;
    size_t sent_ = 0;
    Stopwatch since_byte_;
};

TEST(Server, AnswersWholeRequestsWhileFortyClientsTrickleTheirs) {
    constexpr size_t trickler_count = 40;
    constexpr double byte_interval_s = 2;
    constexpr double test_time_s = 20;
    const TempFolder home;
    RunningApp app(stagewright_command(home.path(), {"--sans-fenetre"}));

    std::jthread trickling([&](const std::stop_token& stop) {
        std::vector<Trickler> tricklers;
        for (size_t i = 0; i < trickler_count; ++i) tricklers.emplace_back(app.address);
        while (!stop.stop_requested()) {
            for (Trickler& trickler : tricklers) trickler.go_on(byte_interval_s);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Time for the tricklers to take every slot.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    size_t answered = 0;
    std::vector<std::string> refused;
    for (const Stopwatch since_start; since_start.seconds() < test_time_s;) {
        const auto reply = app.request("etat");
        if (reply && reply->status == 200) {
            ++answered;
        } else {
            refused.push_back(reply ? format("{} {}", reply->status, as_text(reply->body)) : reply.error().message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_GT(answered, 20U);
    EXPECT_EQ(refused, std::vector<std::string>());
}

}  // namespace
}  // namespace marl::test
