#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "marl-base/bytes.hpp"
#include "marl-base/platform/handle.hpp"
#include "marl-base/result.hpp"

// Blocking TCP. An address is "host:port", with an IPv6 host in brackets.

namespace marl {

void close_socket(intptr_t socket);

/// The usual text of an address given in numbers; none for a host name or anything else.
[[nodiscard]] std::optional<std::string> numeric_address(std::string_view address);

class Socket {
public:
    [[nodiscard]] static IoResult<Socket> connect(std::string_view address, double timeout_s);

    /// Waits for some bytes and gives their count: 0 when the peer has closed, `std::errc::timed_out` after the limit.
    [[nodiscard]] IoResult<size_t> receive(std::span<uint8_t> into, double timeout_s);
    /// Sends everything; the limit applies to each wait for the peer.
    [[nodiscard]] IoResult<> send(ByteView bytes, double timeout_s);
    /// Tells the peer that nothing more will be sent.
    void finish_sending();

private:
    friend class Listener;
    explicit Socket(Owned<close_socket> socket) : socket_(std::move(socket)) {}
    Owned<close_socket> socket_;
};

class Listener {
public:
    /// Port 0 takes a free one.
    [[nodiscard]] static IoResult<Listener> bind(std::string_view address);

    /// What was bound, in numbers.
    [[nodiscard]] const std::string& address() const { return address_; }
    [[nodiscard]] uint16_t port() const { return port_; }
    [[nodiscard]] bool is_loopback() const { return address_.starts_with("127.") || address_.starts_with("[::1]"); }

    /// `std::errc::timed_out` when nobody came, which lets a loop look at its stop flag.
    [[nodiscard]] IoResult<Socket> accept(double timeout_s);

private:
    Listener() = default;
    Owned<close_socket> socket_;
    std::string address_;
    uint16_t port_ = 0;
};

}  // namespace marl
