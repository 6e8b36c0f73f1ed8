/*
 * Exercises the HTTP server at two depths. The first tests feed literal bytes to read_request
 * through a callback and compare the result as one short string. The fixture's tests either hand a
 * ready request to answer_request, with no socket involved, or run accept_loop on a thread and
 * talk to it over real loopback connections. Both ways share one TestApp, whose allowed hosts,
 * page files and token decide the answers. A test that connects must call serve first, since
 * nothing else accepts on the listener.
 */
#include "brix-app/host/server.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "brix-app/host/request_reader.hpp"
#include "brix-app/tests/test_app.hpp"
#include "marl-base/clock.hpp"
#include "marl-base/text.hpp"
#include "tests/support/eventually.hpp"

namespace brix::app {
namespace {

/// The refusal, "closed", or the request's method, path and body. The bytes arrive seven at a time.
std::string read_from(std::string_view bytes) {
    const auto request = read_request([&](std::span<uint8_t> into) {
        // copy takes no more than what is left, so 18 bytes arrive as 7, 7, 4 and then 0, which
        // stands for the client closing its end. The small pieces make line ends and header names
        // fall across reads.
        const size_t size = bytes.copy(reinterpret_cast<char*>(into.data()), 7);
        bytes.remove_prefix(size);
        return size;
    });
    // There are three results to tell apart: an error, a success that holds no request because the
    // stream ended too early, and a request.
    if (!request) return format("{} {}", request.error().status, request.error().erreur);
    return *request ? format("{} {} {}", (*request)->method, (*request)->path, (*request)->body) : "closed";
}

TEST(RequestReader, HoldsToItsGrammarAndLimits) {
    const auto with_headers = [](size_t count) {
        // Each dot becomes one header line with an empty value, so a count of 64 gives exactly 64
        // headers.
        return "GET / HTTP/1.1\n" + replace_all(std::string(count, '.'), ".", "a:\n") + "\n";
    };
    // The 20 is what surrounds the filler: 18 bytes up to "a:" and the two final line feeds. The
    // whole head is then exactly `size` bytes, so the blank line before the request counts towards
    // the limit: 16384 passes and 16385 does not.
    const auto with_head_of = [](size_t size) { return "\nGET / HTTP/1.1\na:" + std::string(size - 20, 'x') + "\n\n"; };
    // An accepted GET reads "GET / " with a final space, as its body is empty. A length of 1048576
    // is within the limit, so that case fails only because the stream ends after "short".
    const std::pair<std::string, std::string> cases[] = {
        {"\r\nPOST /a?b=c HTTP/1.0\r\ncontent-length: +2 \r\n\r\nhi there", "POST /a hi"},
        {with_headers(64), "GET / "},
        {with_headers(65), "431 trop d'en-têtes"},
        {with_head_of(16384), "GET / "},
        {with_head_of(16385), "431 en-têtes trop longs"},
        {"GET / HTT", "431 en-têtes trop longs"},
        {"GET /\xFF HTTP/1.1\n\n", "400 en-têtes illisibles"},
        {"get / HTTP/1.1\n\n", "400 ligne de requête"},
        {"GET  / HTTP/1.1\n\n", "400 ligne de requête"},
        {"GET http://a/ HTTP/1.1\n\n", "400 ligne de requête"},
        {"GET / HTTP/1.1\nHost : a\n\n", "400 en-tête"},
        {"POST / HTTP/1.1\nTRANSFER-encoding: x\n\n", "411 corps « chunked » refusé"},
        {"POST / HTTP/1.1\nContent-Length: -1\n\n", "400 Content-Length"},
        {"POST / HTTP/1.1\nContent-Length: 1048577\n\n", "413 corps trop gros"},
        {"POST / HTTP/1.1\nContent-Length: 1048576\n\nshort", "closed"},
        {"GET / HTTP/1.1\n", "closed"},
    };
    // Only the first 60 bytes are shown on failure, as some cases are 16 KiB long.
    for (const auto& [bytes, outcome] : cases) EXPECT_EQ(read_from(bytes), outcome) << bytes.substr(0, 60);
}

TEST(RequestReader, TakesABodyOnlyOfOneCertainLength) {
    // The body has eight bytes, more than any length given here, so the outcome shows which length
    // was used: 2 gives "hi", while 5 would give "hi th".
    const auto with = [](std::string_view headers) { return format("POST / HTTP/1.1\n{}\n\nhi there", headers); };
    // Repeated lengths must agree in value, not in spelling: 2 and +2 pass, 2 and 5 are refused in
    // either order. A carriage return is dropped at the end of a line but spoils a value when it
    // stands inside. Transfer-Encoding is refused whatever its value, even an empty one, and
    // whether or not a length comes with it.
    const std::pair<std::string, std::string> cases[] = {
        {with("Content-Length: 2\ncontent-length: 2"), "POST / hi"},
        {with("Content-Length: 2\ncontent-length: +2"), "POST / hi"},
        {with("Content-Length: 2\nX: y\nCONTENT-LENGTH: 5"), "400 Content-Length"},
        {with("Content-Length: 5\nContent-Length: 2"), "400 Content-Length"},
        {with("Content-Length: 2\nContent-Length: "), "400 Content-Length"},
        {with("Content-Length: 2, 2"), "400 Content-Length"},
        {with("Content-Length: 1 2"), "400 Content-Length"},
        {with("Content-Length: -2"), "400 Content-Length"},
        {with("Content-Length: +-2"), "400 Content-Length"},
        {with("Content-Length: 0x2"), "400 Content-Length"},
        {with("Content-Length: 2\r"), "POST / hi"},
        {with("Content-Length: 2\rX: 5"), "400 Content-Length"},
        {with("Content-Length : 2"), "400 en-tête"},
        {with("Content-Length: 2\n Content-Length: 5"), "400 en-tête"},
        {with("Content-Length: 2\nTransfer-Encoding: chunked"), "411 corps « chunked » refusé"},
        {with("Transfer-Encoding: identity\nContent-Length: 2"), "411 corps « chunked » refusé"},
        {with("transfer-encoding:"), "411 corps « chunked » refusé"},
    };
    for (const auto& [bytes, outcome] : cases) EXPECT_EQ(read_from(bytes), outcome) << bytes;
}

struct Server : testing::Test {
    Server() {
        // Port 1 is not the port listened on: the Host header is held against this list, so
        // requests can name a fixed host while the system picks the real port.
        test.app.allowed_hosts = {"127.0.0.1:1", "localhost:1"};
        test.app.ui_source = test.folder.write("ui/index.html", "<head><!--brix-jeton-->").parent_path();
        test.folder.write("ui/vendor/three.min.js", "3");
        // These files exist, so a 404 for them comes from the rules on names and not from a
        // missing file.
        test.folder.write("ui/.hidden.js", "");
        test.folder.write("ui/notes.exe", "");
        test.folder.write("secret.txt", "");
    }

    std::string outcome(std::string method, std::string path, HttpHeaders headers) const {
        // Added last, so a case that brings its own Host has it come first, and is refused even
        // though an allowed one follows.
        headers.emplace_back("Host", "127.0.0.1:1");
        const Response response = answer_request(test.app, {std::move(method), std::move(path), std::move(headers)});
        // A page's body is no JSON and becomes an empty Json, which leaves the bare status, such
        // as "200".
        return Answer{response.status, parse_json(response.body).value_or(Json())}.outcome();
    }

    void serve(ServerLimits limits) {
        // The limits are captured by value because the loop outlives this call. The stop token is
        // the thread's own.
        thread = std::jthread(
            [this, limits](const std::stop_token& stop) { accept_loop(test.app, listener, stop, limits); });
    }

    Socket connect(std::string_view bytes) const {
        Socket socket = must(Socket::connect(listener.address(), 30));
        must(socket.send(as_bytes(bytes), 30));
        return socket;
    }

    // Reads until the server closes, so it relies on one answer per connection. A time-out or an
    // error ends the loop as a close does, and gives what came so far.
    std::string exchange(std::string_view request) const {
        Socket socket = connect(request);
        std::string answer;
        Bytes block(4096);
        while (const size_t got = socket.receive(block, 30).value_or(0)) answer += as_text(block).substr(0, got);
        return answer;
    }

    bool answers() const { return exchange("GET / HTTP/1.1\nHost: localhost:1\n\n").starts_with("HTTP/1.1 200 OK"); }

    TestApp test;
    Listener listener = must(Listener::bind("127.0.0.1:0"));
    // Declared last so that it is destroyed first: its destructor asks the loop to stop and joins
    // it while the listener and the app still exist.
    std::jthread thread;
};

TEST_F(Server, AdmitsOnlyItsOwnPage) {
    const std::pair<std::string, std::string> token{"x-brix-jeton", test.app.token};
    // The scheme is part of an origin, so https is refused for a host that is allowed over http. A
    // site takes no account of ports, so "same-site" could be a page from another port of this
    // machine.
    const std::pair<HttpHeaders, std::string> cases[] = {
        {{token}, "200"},
        {{token, {"Origin", "http://localhost:1"}, {"Sec-Fetch-Site", "same-origin"}}, "200"},
        {{}, "403 jeton"},
        {{{"X-Brix-Jeton", std::string(32, '0')}, token}, "403 jeton"},
        {{token, {"Host", "evil.example:1"}}, "421 hote"},
        {{token, {"Origin", "https://127.0.0.1:1"}}, "403 origine"},
        {{token, {"Origin", "null"}}, "403 origine"},
        {{token, {"Sec-Fetch-Site", "same-site"}}, "403 origine"},
    };
    for (const auto& [headers, expected] : cases) EXPECT_EQ(outcome("GET", "/api/etat", headers), expected);
    // The page asks for no token but carries it, so the check of the host has to cover the page
    // too.
    EXPECT_EQ(outcome("GET", "/", {{"Host", "rebound.example:1"}}), "421 hote");
}

TEST_F(Server, ServesNothingButPageFiles) {
    EXPECT_EQ(outcome("GET", "/vendor/three.min.js", {}), "200");
    EXPECT_EQ(outcome("POST", "/", {}), "405 methode");
    for (const char* path : {"/../secret.txt", "/vendor/../../secret.txt", "/..\\secret.txt", "/%2e%2e/secret.txt",
                             "//index.html", "/.hidden.js", "/notes.exe", "/index.HTML", "/api"}) {
        EXPECT_EQ(outcome("GET", path, {}), "404 introuvable") << path;
    }
}

TEST_F(Server, ServesAPageFileOnlyFromAPlainFileAtItsName) {
    const Path secret = test.folder.write("secret.txt", "secret");
    for (const Standing standing : standings) {
        // Not every kind can be made on every system; those are passed over.
        if (!stand(standing, test.folder / "ui/vendor/secret.js", secret)) continue;
        const bool plain = standing == Standing::HardLink;  // a second name is the same bytes, as a copy by links has
        EXPECT_EQ(outcome("GET", "/vendor/secret.js", {}), plain ? "200" : "404 introuvable")
            << standing_name(standing);
        must(remove_tree(test.folder / "ui/vendor/secret.js"));
    }
}

TEST_F(Server, RoutesByMethodAndSegments) {
    // HEAD is routed as GET. A method that the API knows, on a path that does not take it, gives
    // 404, while PUT gives 405. A final slash adds an empty segment, so "speciales/" asks for a
    // stage with an empty id.
    const std::string cases[][3] = {
        {"HEAD", "etat", "200"},
        {"POST", "etat", "404 inconnu"},
        {"PUT", "etat", "405 methode"},
        {"GET", "etat/", "404 inconnu"},
        {"GET", "speciales/", "404 speciale-inconnue"},
        {"GET", "speciales/..", "404 speciale-inconnue"},
        {"POST", "speciales", "400 json"},
        {"DELETE", "maj", "200"},
        {"POST", "maj/verifier", "409 maj"},
        {"GET", "travaux/x", "404 travail-inconnu"},
        {"POST", "travaux/x/arreter", "409 rien-a-arreter"},
    };
    for (const auto& [method, path, expected] : cases) {
        EXPECT_EQ(outcome(method, "/api/" + path, {{"X-Brix-Jeton", test.app.token}}), expected) << method << path;
    }
}

TEST_F(Server, PutsTheTokenIntoThePage) {
    serve({});
    const std::string page = format(R"(<head><meta name="brix-jeton" content="{}">)", test.app.token);
    const std::string head = exchange("HEAD / HTTP/1.1\nHost: localhost:1\n\n");
    EXPECT_TRUE(
        head.starts_with(format("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                "Content-Length: {}\r\nConnection: close\r\n",
                                page.size())))
        << head;
    EXPECT_TRUE(head.contains("\r\nContent-Security-Policy: default-src 'self'; script-src 'self'; "));
    // GET must send the very headers of HEAD, length included, and then the page. The query does
    // not change which file is served.
    EXPECT_EQ(exchange("GET /?x HTTP/1.1\nHost: localhost:1\n\n"), head + page);
}

TEST_F(Server, OutlivesDroppedAndRefusedConnections) {
    serve({});
    // Each socket is dropped at the end of its statement. Odd rounds promise nine bytes of body
    // that never come, even ones send nothing.
    for (int i = 0; i < 1000; ++i) connect(i % 2 ? "POST / HTTP/1.1\nContent-Length: 9\n\n" : "");
    ASSERT_TRUE(eventually([&] { return answers(); }));
    const std::string oversized = "POST / HTTP/1.1\nContent-Length: 2000000\n\n" + std::string(50'000, 'x');
    // The refusal comes while most of the body is unread. Closing a socket with unread bytes can
    // reset the connection and lose the answer, hence the many rounds.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(exchange(oversized).starts_with("HTTP/1.1 413 "));
    EXPECT_TRUE(answers());
}

TEST_F(Server, TurnsAwayConnectionsOverTheLimit) {
    serve({});
    std::vector<Socket> idle;
    for (int i = 0; i < 32; ++i) idle.push_back(connect("GET "));
    // Nothing is sent here, so the refusal cannot depend on reading a request.
    EXPECT_TRUE(exchange("").ends_with(R"({"erreur":"trop de connexions","code":"connexions","args":[]})"));
    idle.pop_back();
    EXPECT_TRUE(eventually([&] { return answers(); }));
}

TEST_F(Server, ServesWholeRequestsWhileTricklersHoldEverySlot) {
    serve({.connections = 2, .spare_connections = 3});
    std::vector<Socket> trickling;
    // Two ordinary places and three spare ones are filled in order: 0 and 1 are the holders, 2 to
    // 4 the spares.
    for (int i = 0; i < 5; ++i) trickling.push_back(connect("GET / HTTP/1.1\nX: "));
    // The first answer takes the place of the oldest spare trickler. Each answer's own slot is free once its thread
    // has ended, which on a busy machine may come after the next request: that one is answered as soon as it is.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(eventually([&] { return answers(); })) << i;
    const auto answer_to = [](Socket& socket, double wait_s) {
        std::string answer;
        Bytes block(4096);
        while (const size_t got = socket.receive(block, wait_s).value_or(0)) answer += as_text(block).substr(0, got);
        return answer;
    };
    const std::string refused = R"({"erreur":"trop de connexions","code":"connexions","args":[]})";
    // Refused at its next look, well within its spare time: the wait only bounds a busy machine's delay.
    EXPECT_TRUE(answer_to(trickling[2], 1).ends_with(refused));
    // The other spares have only a short time to bring their requests; the others keep theirs.
    const Stopwatch waiting;
    for (const size_t spare : {3, 4}) EXPECT_TRUE(answer_to(trickling[spare], 10).ends_with(refused)) << spare;
    EXPECT_LT(waiting.seconds(), 5);
    for (const size_t holder : {0, 1}) EXPECT_EQ(answer_to(trickling[holder], 0.1), "") << holder;
}

TEST_F(Server, DropsAClientThatFallsSilent) {
    serve({.receive_timeout_s = 0.1});
    Bytes block(1);
    // Only an orderly close gives 0. An error becomes 1 and fails the test, as would the client's
    // own wait of 30 seconds.
    EXPECT_EQ(connect("GET / HTTP/1.1\n").receive(block, 30).value_or(1), 0U);
    EXPECT_TRUE(eventually([&] { return answers(); }));
}

TEST_F(Server, DropsClientsThatTricklePastTheTimeOfARequest) {
    // Long enough that a busy machine under Wine has made every connection before the first is dropped.
    serve({.request_time_s = 3});
    std::vector<Socket> trickling;
    for (int i = 0; i < 32; ++i) trickling.push_back(connect("GET / HTTP/1.1\nX: "));
    ASSERT_TRUE(exchange("").ends_with(R"({"erreur":"trop de connexions","code":"connexions","args":[]})"));
    // One byte each 50 ms never waits out a read's time-out; only the time of the whole request frees the slots.
    const Stopwatch since_start;
    bool answered = false;
    while (!answered && since_start.seconds() < 20) {
        // A send fails once the server has dropped that client, which is what the test waits for,
        // so the result is ignored.
        for (Socket& socket : trickling) std::ignore = socket.send(as_bytes("a"), 1);
        answered = answers();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(answered);
    EXPECT_LT(since_start.seconds(), 10);
}

}  // namespace
}  // namespace brix::app
