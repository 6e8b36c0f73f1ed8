#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brix-app/library/library_error.hpp"
#include "brix-app/maj/refusal.hpp"
#include "marl-base/json.hpp"
#include "marl-base/platform/https.hpp"
#include "marl-base/result.hpp"

// Requests, answers and refusals of the local API.

namespace brix::app {

using namespace marl;

inline constexpr std::string_view json_content_type = "application/json; charset=utf-8";

struct Request {
    std::string method;
    std::string path;  ///< without its query
    HttpHeaders headers;
    std::string body;

    [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const {
        return find_header(headers, name);
    }
    [[nodiscard]] bool is_get() const { return method == "GET" || method == "HEAD"; }
    [[nodiscard]] bool is_post() const { return method == "POST"; }
};

struct Response {
    int status = 200;
    std::string_view content_type;  ///< a static text
    std::string body;
    HttpHeaders headers;  ///< besides those that every answer has

    [[nodiscard]] Response with_header(std::string_view name, std::string_view value) &&;
};

/// A refusal. The page translates `code` and fills in `args`; `erreur` is for people, and its fallback.
struct ApiError {
    ApiError(int status, std::string_view code, std::string erreur, std::vector<std::string> args = {})
        : status(status), code(code), erreur(std::move(erreur)), args(std::move(args)) {}
    /// The library's refusals are the API's, with a status for each kind; implicit, so that MARL_TRY converts them.
    ApiError(LibraryError error);
    /// The same for the self-update's, all under the code "maj".
    ApiError(UpdateRefusal refusal);

    int status = 500;
    std::string_view code;  ///< a static text
    std::string erreur;
    std::vector<std::string> args;
    /// What the last argument says, where those are our own fixed words: given beside them, for the page.
    Reason reason = {};

    [[nodiscard]] const std::string& text() const { return erreur; }
};

template <class T = void>
using ApiResult = Result<T, ApiError>;
using ApiFailure = std::unexpected<ApiError>;

[[nodiscard]] ApiFailure api_error(int status, std::string_view code, std::string erreur,
                                   std::vector<std::string> args = {});

/// The usual form: "{context} : {detail}", with the detail as the one argument.
[[nodiscard]] ApiFailure detailed_error(int status, std::string_view code, std::string_view context,
                                        std::string_view detail);

[[nodiscard]] ApiFailure unknown_path_error();
[[nodiscard]] ApiFailure method_error();

[[nodiscard]] Response error_response(const ApiError& error);
[[nodiscard]] Response json_response(int status, const Json& value);
[[nodiscard]] Response ok_json(const Json& value);
[[nodiscard]] Response result_response(const ApiResult<Json>& result);

/// Any JSON value, from a request that declares one.
[[nodiscard]] ApiResult<Json> read_json_body(const Request& request);

/// The status line and the headers of an answer, up to the empty line.
[[nodiscard]] std::string response_head(const Response& response);

}  // namespace brix::app
