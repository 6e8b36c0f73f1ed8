#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "marl-base/clock.hpp"
#include "marl-base/platform/socket.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

/// A client that sends its request a byte at a time, and comes back at once when it is cut off.
class Trickler {
public:
    explicit Trickler(std::string address) : address_(std::move(address)) {}

    /// Sends the next byte when it is time.
    void go_on(double byte_interval_s) {
        const bool cut = socket_ && was_cut();
        if (cut) ++cuts;
        if (!socket_ || cut) {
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

    /// How many times the server answered or closed before the request was whole: only a connection beyond the
    /// usual slots, which must make way for others, is cut before its time runs out.
    std::atomic<size_t> cuts = 0;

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
    constexpr size_t request_count = 30;
    const TempFolder home;
    RunningApp app(stagewright_command(home.path(), {"--sans-fenetre"}));

    std::vector<std::unique_ptr<Trickler>> tricklers;
    for (size_t i = 0; i < trickler_count; ++i) tricklers.push_back(std::make_unique<Trickler>(app.address));
    std::jthread trickling([&](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            for (const auto& trickler : tricklers) trickler->go_on(byte_interval_s);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Once a trickler is cut, the usual slots are all taken by the others, which are cut only when their time runs out.
    ASSERT_TRUE(eventually([&] {
        return std::ranges::any_of(tricklers, [](const auto& trickler) { return trickler->cuts > 0; });
    })) << "no trickler was cut: they never took every slot";

    std::vector<std::string> refused;
    for (size_t i = 0; i < request_count; ++i) {
        const auto reply = app.request("etat");
        if (!reply || reply->status != 200) {
            refused.push_back(reply ? format("{} {}", reply->status, as_text(reply->body)) : reply.error().message);
        }
    }
    EXPECT_EQ(refused, std::vector<std::string>());
}

}  // namespace
}  // namespace marl::test
