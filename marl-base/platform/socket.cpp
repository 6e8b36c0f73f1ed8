/*
 * Opens, accepts and drives TCP connections whose sockets never block in the system calls, so that
 * the time limits are kept by polling. An address text is split into host and port, resolved to a
 * list of candidates, and each is tried in turn until one connects or binds. Every new or accepted
 * socket goes through `adopt`, which takes ownership and sets it up, so an early return closes it.
 * Transfers try the call first and poll only when the system answers that it would have to wait.
 * The system differences are confined to one block of small functions with the same names on both
 * sides.
 */
#include "marl-base/platform/socket.hpp"

#include <algorithm>
#include <memory>

#include "marl-base/math.hpp"
#include "marl-base/number.hpp"
#include "marl-base/platform/system.hpp"

// Both systems speak the same sockets, but for the few names given here.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include "marl-base/platform/windows.hpp"
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "marl-base/platform/posix.hpp"
#endif

namespace marl {
namespace {

#ifdef _WIN32
using Native = SOCKET;
constexpr int send_flags = 0;
constexpr int stop_sending = SD_SEND;

// Winsock refuses other calls until it is started. The static initialiser does that once, even
// when several threads arrive together; `resolve` and `numeric_address` call this before anything
// else.
void start_sockets() {
    static WSADATA data;
    [[maybe_unused]] static const int started = WSAStartup(MAKEWORD(2, 2), &data);
}
Native open_native(int family) {
    return WSASocketW(family, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}
Native accept_native(Native listener) { return ::accept(listener, nullptr, nullptr); }
void close_native(Native socket) { closesocket(socket); }
void never_block(Native socket) {
    u_long on = 1;
    ioctlsocket(socket, FIONBIO, &on);
}
int poll_one(pollfd& request, int timeout_ms) { return WSAPoll(&request, 1, timeout_ms); }
bool must_wait() { return WSAGetLastError() == WSAEWOULDBLOCK; }
#else
using Native = int;
// Without this flag, sending to a peer that has gone raises SIGPIPE, which by default ends the
// process; with it, `send` fails with EPIPE.
constexpr int send_flags = MSG_NOSIGNAL;
constexpr int stop_sending = SHUT_WR;

void start_sockets() {}
Native open_native(int family) { return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0); }
Native accept_native(Native listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }
void close_native(Native socket) { ::close(socket); }
void never_block(Native socket) { ::fcntl(socket, F_SETFL, O_NONBLOCK); }
int poll_one(pollfd& request, int timeout_ms) {
    return uninterrupted([&] { return ::poll(&request, 1, timeout_ms); });
}
// Reads `errno`, so it must come straight after the failed call. EINPROGRESS is how a connect that
// does not block reports that it has begun; an interrupted call is treated the same way, by
// polling.
bool must_wait() { return errno == EAGAIN || errno == EINPROGRESS || errno == EINTR; }
#endif

using OwnedSocket = Owned<close_socket>;
using Addresses = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

// Keeps each size within the `int` that Winsock takes. Longer data is sent in several rounds, and
// a longer receive buffer is just filled less.
constexpr size_t largest_transfer = 1 << 20;

Native native(const OwnedSocket& socket) { return static_cast<Native>(socket.get()); }

void switch_on(const OwnedSocket& socket, int level, int option) {
    const int on = 1;
    ::setsockopt(native(socket), level, option, reinterpret_cast<const char*>(&on), sizeof on);
}

/// Sockets never block underneath: every wait is a `wait_for` with its limit.
IoResult<OwnedSocket> adopt(Native raw) {
    // Owned before it is checked: the failure value of either system, -1 or INVALID_SOCKET,
    // becomes -1 in this type.
    OwnedSocket socket(static_cast<intptr_t>(raw));
    if (!socket) return last_error();
    never_block(raw);
    // Small writes leave at once instead of being held until earlier data is acknowledged.
    switch_on(socket, IPPROTO_TCP, TCP_NODELAY);
    return socket;
}

IoResult<> wait_for(const OwnedSocket& socket, short event, double timeout_s) {
    pollfd request{.fd = native(socket), .events = event};
    // Rounds up, so that 0.0004 s polls for 1 ms and not for 0, which would not wait at all. A
    // negative limit counts as 0 and only looks.
    const int ready = poll_one(request, ceil_to<int>(max_of(timeout_s, 0) * 1000));
    if (ready < 0) return last_error();
    if (ready == 0) return std::unexpected(io_error(std::errc::timed_out));
    return {};
}

struct HostAndPort {
    std::string host;  ///< without brackets
    uint16_t port = 0;
};

// Cuts at the last colon, since an IPv6 host has colons of its own: "[::1]:80" gives "::1" and 80.
// A missing port, an empty host or port 65536 gives none.
std::optional<HostAndPort> split_address(std::string_view address) {
    const size_t colon = address.rfind(':');
    const auto port = colon == address.npos ? std::nullopt : parse_u32(address.substr(colon + 1));
    std::string_view host = address.substr(0, colon);
    if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
    if (host.empty() || !port || *port > UINT16_MAX) return std::nullopt;
    return HostAndPort{std::string(host), static_cast<uint16_t>(*port)};
}

std::string address_text(int family, std::string_view host, uint16_t port) {
    return family == AF_INET6 ? format("[{}]:{}", host, port) : format("{}:{}", host, port);
}

IoResult<Addresses> resolve(std::string_view address) {
    start_sockets();
    const auto parts = split_address(address);
    if (!parts) return std::unexpected(io_error(std::errc::invalid_argument));
    // The family stays unspecified, so both IPv4 and IPv6 addresses are found.
    const addrinfo hints{.ai_socktype = SOCK_STREAM};
    addrinfo* found = nullptr;
    if (::getaddrinfo(parts->host.c_str(), std::to_string(parts->port).c_str(), &hints, &found) != 0) {
        // The resolver reports through codes of its own, not the system's last error, hence a
        // fixed error here.
        return std::unexpected(io_error(std::errc::address_not_available));
    }
    return Addresses(found, freeaddrinfo);
}

/// The first success of `attempt` among the addresses of a name, or its last failure.
template <class Attempt>
IoResult<OwnedSocket> on_first_address(std::string_view address, Attempt attempt) {
    MARL_TRY(const Addresses addresses, resolve(address));
    // Needs no end condition: a successful lookup holds at least one entry, and the last entry
    // returns whatever its attempt gave.
    for (const addrinfo* candidate = addresses.get();; candidate = candidate->ai_next) {
        auto socket = attempt(*candidate);
        if (socket || !candidate->ai_next) return socket;
    }
}

// The limit starts anew for each candidate: with 5 s and two silent addresses, connecting can take
// 10 s.
IoResult<OwnedSocket> connect_to(const addrinfo& address, double timeout_s) {
    MARL_TRY(OwnedSocket socket, adopt(open_native(address.ai_family)));
    if (::connect(native(socket), address.ai_addr, static_cast<socklen_t>(address.ai_addrlen)) == 0) return socket;
    if (!must_wait()) return last_error();
    MARL_TRY(wait_for(socket, POLLOUT, timeout_s));
    // A socket also becomes writable when its connect has failed, so only SO_ERROR tells the two
    // apart.
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(native(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
    if (error != 0) return last_error(error);
    return socket;
}

IoResult<OwnedSocket> listen_on(const addrinfo& address) {
    MARL_TRY(OwnedSocket socket, adopt(open_native(address.ai_family)));
    // A program that starts again must get its port back while its old connections linger. Windows allows that unasked:
    // there this option would let two programs share a port, and SO_EXCLUSIVEADDRUSE would keep it shut for minutes.
    if (!on_windows) switch_on(socket, SOL_SOCKET, SO_REUSEADDR);
    if (::bind(native(socket), address.ai_addr, static_cast<socklen_t>(address.ai_addrlen)) != 0) return last_error();
    if (::listen(native(socket), SOMAXCONN) != 0) return last_error();
    return socket;
}

}  // namespace

void close_socket(intptr_t socket) { close_native(static_cast<Native>(socket)); }

// Parses and prints the number again without asking a resolver, so different spellings compare
// equal: "[0:0:0:0:0:0:0:1]:80" becomes "[::1]:80". Brackets alone choose IPv6.
std::optional<std::string> numeric_address(std::string_view address) {
    start_sockets();
    const auto parts = split_address(address);
    if (!parts) return std::nullopt;
    const int family = address.starts_with('[') ? AF_INET6 : AF_INET;
    in6_addr number{};
    char host[INET6_ADDRSTRLEN];
    if (::inet_pton(family, parts->host.c_str(), &number) != 1 || !::inet_ntop(family, &number, host, sizeof host)) {
        return std::nullopt;
    }
    return address_text(family, host, parts->port);
}

IoResult<Socket> Socket::connect(std::string_view address, double timeout_s) {
    MARL_TRY(auto socket, on_first_address(address, [&](const addrinfo& to) { return connect_to(to, timeout_s); }));
    return Socket(std::move(socket));
}

// Each wait gets the full limit again. Pass a buffer with room, since 0 is read as the peer's
// close.
IoResult<size_t> Socket::receive(std::span<uint8_t> into, double timeout_s) {
    const int size = static_cast<int>(std::min(into.size(), largest_transfer));
    for (;;) {
        const auto got = ::recv(native(socket_), reinterpret_cast<char*>(into.data()), size, 0);
        if (got >= 0) return static_cast<size_t>(got);
        if (!must_wait()) return last_error();
        MARL_TRY(wait_for(socket_, POLLIN, timeout_s));
    }
}

// The system may take only part, so the rest is offered again. After an error, some bytes may
// already have gone, and the count is not given.
IoResult<> Socket::send(ByteView bytes, double timeout_s) {
    while (!bytes.empty()) {
        const int size = static_cast<int>(std::min(bytes.size(), largest_transfer));
        if (const auto sent = ::send(native(socket_), as_text(bytes).data(), size, send_flags); sent >= 0) {
            bytes = bytes.subspan(static_cast<size_t>(sent));
        } else if (must_wait()) {
            MARL_TRY(wait_for(socket_, POLLOUT, timeout_s));
        } else {
            return last_error();
        }
    }
    return {};
}

// Closes only the sending direction; `receive` still works for the peer's remaining answer.
void Socket::finish_sending() { ::shutdown(native(socket_), stop_sending); }

IoResult<Listener> Listener::bind(std::string_view address) {
    Listener listener;
    MARL_TRY(listener.socket_, on_first_address(address, listen_on));

    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    auto* name = reinterpret_cast<sockaddr*>(&bound);
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    // Asks the system what was bound, because port 0 in the request is replaced by a real one.
    if (::getsockname(native(listener.socket_), name, &size) != 0 ||
        ::getnameinfo(name, size, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return last_error();
    }
    listener.port_ = static_cast<uint16_t>(parse_u32(port).value_or(0));
    listener.address_ = address_text(bound.ss_family, host, listener.port_);
    return listener;
}

IoResult<Socket> Listener::accept(double timeout_s) {
    MARL_TRY(wait_for(socket_, POLLIN, timeout_s));
    // An accepted socket needs its own set-up, as Linux does not pass on the listener's
    // non-blocking state.
    MARL_TRY(auto socket, adopt(accept_native(native(socket_))));
    return Socket(std::move(socket));
}

}  // namespace marl
