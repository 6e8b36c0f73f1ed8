#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "marl-base/platform/https.hpp"
#include "marl-base/platform/socket.hpp"

namespace standin {

using namespace marl;

struct ServedRequest {
    std::string method;
    std::string target;  ///< The path and the query, as sent.
    HttpHeaders headers;
    std::string body;

    [[nodiscard]] std::string_view path() const { return std::string_view(target).substr(0, target.find('?')); }

    /// The decoded value of a field of the query or of a form body; empty when there is none.
    [[nodiscard]] std::string field(std::string_view name) const;
};

struct ServedReply {
    int status = 200;
    std::string body;
    HttpHeaders headers;
    std::optional<size_t> cut_after;  ///< Announce the whole body, but close after this many bytes of it.
    bool stall = false;               ///< Say nothing until the client gives up.
};

/// A small HTTP server on a free loopback port: one thread and one request a connection. It serves until destroyed.
class LoopbackServer {
public:
    /// Called on several threads at once.
    using Handler = std::function<ServedReply(const ServedRequest&)>;

    [[nodiscard]] static IoResult<std::unique_ptr<LoopbackServer>> start(Handler handler);
    LoopbackServer(Listener listener, Handler handler);
    ~LoopbackServer();

    /// "http://127.0.0.1:{port}"
    [[nodiscard]] std::string url() const { return "http://" + listener_.address(); }

private:
    void accept_until(const std::stop_token& stop);

    Listener listener_;
    Handler handler_;
    std::jthread acceptor_;
};

}  // namespace standin
