/*
 * Serves HTTP on loopback, one request to a connection. start binds a port and the constructor
 * launches the acceptor, which runs serve for each connection in a thread of its own: read the
 * request, call the handler, send the reply, wait for the client to leave. The handler can
 * therefore run on several threads at once and must allow for that. Waits for input are cut into
 * slices of poll_s so that a stop is noticed soon.
 */
#include "standin/http/server.hpp"

#include <array>
#include <future>
#include <tuple>

#include "marl-base/number.hpp"
#include "marl-base/text.hpp"

namespace standin {
namespace {

constexpr double poll_s = 0.1;
constexpr double send_limit_s = 30;
constexpr size_t max_request_bytes = 1 << 20;

/// Appends what comes next; false when the client has gone or the server stops.
bool receive_more(Socket& socket, std::string& received, const std::stop_token& stop) {
    std::array<uint8_t, 4096> buffer;
    // A timeout only leads to another look at the stop token. The limit is tested before reading,
    // so `received` can pass it by almost one buffer.
    while (!stop.stop_requested() && received.size() < max_request_bytes) {
        const auto count = socket.receive(buffer, poll_s);
        if (!count && count.error().code == std::errc::timed_out) continue;
        if (!count || *count == 0) break;
        received += as_text(ByteView(buffer).first(*count));
        return true;
    }
    return false;
}

std::optional<ServedRequest> read_request(Socket& socket, const std::stop_token& stop) {
    std::string received;
    while (!received.contains("\r\n\r\n")) {
        if (!receive_more(socket, received, stop)) return std::nullopt;
    }
    // The loop above has made sure of the separator. What follows it may already be part of the
    // body: with 30 of 100 bytes here, the loop below waits for the other 70.
    const auto [head, body] = *split_once(received, "\r\n\r\n");
    const auto lines = split(head, '\n');
    const auto words = split_words(lines.front());
    if (words.size() != 3) return std::nullopt;

    ServedRequest request{std::string(words[0]), std::string(words[1]), {}, std::string(body)};
    for (const std::string_view line : std::span(lines).subspan(1)) {
        if (const auto sides = split_once(line, ":")) request.headers.emplace_back(sides->first, trim(sides->second));
    }
    const uint64_t length = parse_u64(find_header(request.headers, "Content-Length").value_or("")).value_or(0);
    while (request.body.size() < length) {
        if (!receive_more(socket, request.body, stop)) return std::nullopt;
    }
    return request;
}

IoResult<> send_reply(Socket& socket, const ServedReply& reply) {
    std::string head = marl::format("HTTP/1.1 {} Reply\r\nConnection: close\r\nContent-Length: {}\r\n", reply.status,
                                    reply.body.size());
    for (const auto& [name, value] : reply.headers) head += marl::format("{}: {}\r\n", name, value);
    MARL_TRY(socket.send(as_bytes(head + "\r\n"), send_limit_s));
    // Content-Length still states the whole body, so a client can tell that a cut one is
    // incomplete.
    const std::string_view body = std::string_view(reply.body).substr(0, reply.cut_after.value_or(reply.body.size()));
    MARL_TRY(socket.send(as_bytes(body), send_limit_s));
    socket.finish_sending();
    return {};
}

void serve(Socket socket, const LoopbackServer::Handler& handler, const std::stop_token& stop) {
    const auto request = read_request(socket, stop);
    if (!request) return;
    const ServedReply reply = handler(*request);
    // A stalled request goes straight to the loop below, which holds the connection open until the
    // client leaves, sends too much or the server stops.
    if (!reply.stall) std::ignore = send_reply(socket, reply);
    // Closing first could reset the connection under the client before it has read everything.
    for (std::string rest; receive_more(socket, rest, stop);) {
    }
}

}  // namespace

std::string ServedRequest::field(std::string_view name) const {
    const auto query = split_once(target, "?");
    for (const std::string_view fields : {query ? query->second : "", std::string_view(body)}) {
        for (const std::string_view pair : split(fields, '&')) {
            const auto sides = split_once(pair, "=");
            // The plus signs go first, since decoding turns %2B into a plus that must stay.
            if (sides && sides->first == name) return percent_decode(replace_all(sides->second, "+", " "));
        }
    }
    return {};
}

IoResult<std::unique_ptr<LoopbackServer>> LoopbackServer::start(Handler handler) {
    // Port 0 lets the system pick a free one.
    MARL_TRY(Listener listener, Listener::bind("127.0.0.1:0"));
    return std::make_unique<LoopbackServer>(std::move(listener), std::move(handler));
}

// The thread starts here and uses both other members, so acceptor_ has to be initialised after
// them.
LoopbackServer::LoopbackServer(Listener listener, Handler handler)
    : listener_(std::move(listener)),
      handler_(std::move(handler)),
      acceptor_([this](const std::stop_token& stop) { accept_until(stop); }) {}

LoopbackServer::~LoopbackServer() {
    acceptor_.request_stop();
    std::ignore = Socket::connect(listener_.address(), poll_s);  // Wakes the acceptor at once.
}

void LoopbackServer::accept_until(const std::stop_token& stop) {
    std::vector<std::future<void>> connections;
    while (!stop.stop_requested()) {
        // Destroying a future from std::async waits for its task, so only finished ones are erased
        // here, and leaving the function waits for the rest.
        std::erase_if(connections, [](const std::future<void>& connection) {
            return connection.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        if (auto socket = listener_.accept(poll_s)) {
            connections.push_back(std::async(std::launch::async, serve, std::move(*socket), std::cref(handler_), stop));
        }
    }
}

}  // namespace standin
