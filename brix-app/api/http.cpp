/*
 * Builds the local API's answers and refusals, and writes the head that goes before a body.
 * Refusals made here, by the library or by the self-update all become an ApiError, which
 * error_response turns into JSON; result_response picks between that and a 200 answer. The body is
 * complete before the head is written, because its length goes into the head.
 */
#include "brix-app/api/http.hpp"

namespace brix::app {
namespace {

std::string_view reason_phrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 409: return "Conflict";
        case 411: return "Length Required";
        case 413: return "Content Too Large";
        case 421: return "Misdirected Request";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

int status_of(LibraryErrorKind kind) {
    switch (kind) {
        case LibraryErrorKind::unknown_stage: return 404;
        case LibraryErrorKind::conflict: return 409;
        case LibraryErrorKind::failure: return 500;
    }
    // Reached only by a value outside the enumerators. Having no default above lets the compiler
    // warn when a new kind lacks a status.
    return 500;
}

}  // namespace

// A delegating constructor can initialise nothing else, so `reason` is filled in the body. The
// moves above take other members and leave it intact.
ApiError::ApiError(LibraryError error)
    : ApiError(status_of(error.kind), error.code, std::move(error.message), std::move(error.args)) {
    reason = std::move(error.reason);
}

ApiError::ApiError(UpdateRefusal refusal) : ApiError(refusal.failed ? 500 : 409, "maj", std::move(refusal.message)) {}

// Callable only on a temporary or a moved response, so a chain of calls passes the body along
// without copying it.
Response Response::with_header(std::string_view name, std::string_view value) && {
    headers.emplace_back(name, value);
    return std::move(*this);
}

ApiFailure api_error(int status, std::string_view code, std::string erreur, std::vector<std::string> args) {
    return ApiFailure(ApiError{status, code, std::move(erreur), std::move(args)});
}

// With context "JSON" and detail "x", the text is "JSON : x" and the arguments are {"x"}.
ApiFailure detailed_error(int status, std::string_view code, std::string_view context, std::string_view detail) {
    return api_error(status, code, format("{} : {}", context, detail), {std::string(detail)});
}

ApiFailure unknown_path_error() { return api_error(404, "inconnu", "inconnu"); }

ApiFailure method_error() { return api_error(405, "methode", "méthode"); }

Response error_response(const ApiError& error) {
    Json body = Json::object({{"erreur", error.erreur}, {"code", error.code}, {"args", Json::array_of(error.args)}});
    // The member "raison" is left out altogether when there is no reason code.
    if (!error.reason.code.empty()) {
        body.set("raison", Json::object({{"code", error.reason.code}, {"args", Json::array_of(error.reason.args)}}));
    }
    return json_response(error.status, body);
}

Response json_response(int status, const Json& value) { return {status, json_content_type, value.text()}; }

Response ok_json(const Json& value) { return json_response(200, value); }

Response result_response(const ApiResult<Json>& result) {
    return result ? ok_json(*result) : error_response(result.error());
}

ApiResult<Json> read_json_body(const Request& request) {
    // A missing header counts as empty and is refused. Matching the prefix lets parameters
    // through, as in "application/json; charset=utf-8".
    if (!request.header("content-type").value_or("").starts_with("application/json")) {
        return api_error(400, "json", "JSON attendu");
    }
    auto body = parse_json(request.body);
    if (!body) return detailed_error(400, "json-illisible", "JSON", body.error().text());
    return *std::move(body);
}

std::string response_head(const Response& response) {
    std::string head = format(
        "HTTP/1.1 {} {}\r\n"
        "Content-Type: {}\r\n"
        "Content-Length: {}\r\n"
        "Connection: close\r\n"
        "X-Content-Type-Options: nosniff\r\n"
        "Referrer-Policy: no-referrer\r\n"
        "Cross-Origin-Resource-Policy: same-origin\r\n",
        response.status, reason_phrase(response.status), response.content_type, response.body.size());
    for (const auto& [name, value] : response.headers) {
        // A line break in a value would start another header line, so such a header is dropped
        // whole and the others still go out.
        if (value.find_first_of("\r\n") == value.npos) head += format("{}: {}\r\n", name, value);
    }
    return head + "\r\n";
}

}  // namespace brix::app
