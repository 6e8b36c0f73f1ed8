/*
 * Answers a request for one of the page's files, from a folder on disk or from the files embedded
 * in the program. The path becomes a name, which must have a listed extension and pass
 * is_plain_name before anything is read. Only index.html is rewritten on its way out, to carry the
 * token, and each HTML answer gets the headers that restrict what the page may load and who may
 * frame it.
 */
#include "brix-app/host/page_files.hpp"

#include <algorithm>

#include "marl-base/file.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

constexpr size_t max_name_size = 199;
constexpr uint64_t max_file_bytes = 32 << 20;

// Also the list of what may be served: a file with another extension is answered 404, even if it
// exists. The match is case-sensitive, so "A.PNG" is not found.
constexpr std::pair<std::string_view, std::string_view> content_types[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".woff2", "font/woff2"},
    {".txt", "text/plain; charset=utf-8"},
    {".md", "text/plain; charset=utf-8"},
};

constexpr std::string_view content_security_policy =
    "default-src 'self'; "
    "script-src 'self'; "
    "style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob: https://data.geopf.fr; "
    "font-src 'self' data:; "
    "connect-src 'self' https://query.wikidata.org https://*.wikipedia.org https://data.geopf.fr; "
    "worker-src blob:; "
    "frame-ancestors 'none'; "
    "base-uri 'none'; "
    "form-action 'none'; "
    "object-src 'none'";

/// No name that passes can leave the page's folder or reach a hidden file.
bool is_plain_name(std::string_view name) {
    const auto is_plain_char = [](char c) { return is_alphanumeric(c) || std::string_view("-._/").contains(c); };
    // Refusing a leading dot stops both ".." and ".git"; refusing an empty piece stops "a//b" and
    // a name that starts with a slash.
    const auto is_plain_piece = [](std::string_view piece) { return !piece.empty() && !piece.starts_with('.'); };
    return name.size() <= max_name_size && std::ranges::all_of(name, is_plain_char) &&
           std::ranges::all_of(split(name, '/'), is_plain_piece);
}

std::optional<std::string_view> content_type_of(std::string_view name) {
    for (const auto& [extension, type] : content_types) {
        if (name.ends_with(extension)) return type;
    }
    return std::nullopt;
}

std::optional<std::string> read_page_file(const UiSource& source, std::string_view name) {
    if (const Path* folder = std::get_if<Path>(&source)) {
        // The size cap holds for the folder alone; a file that cannot be read ends as a 404, like
        // an absent one.
        auto bytes = read_plain_file_capped(*folder / to_path(name), max_file_bytes);
        return bytes ? std::optional(*std::move(bytes)) : std::nullopt;
    }
    const EmbeddedFiles files = std::get<EmbeddedFiles>(source);
    const auto file = std::ranges::find(files, name, &EmbeddedFile::name);
    return file != files.end() ? std::optional(std::string(file->bytes)) : std::nullopt;
}

}  // namespace

std::string ui_source_label(const UiSource& source) {
    if (const Path* folder = std::get_if<Path>(&source)) return path_text(*folder);
    return format("embarquée ({} fichiers)", std::get<EmbeddedFiles>(source).size());
}

ApiResult<Response> page_file(const UiSource& source, std::string_view path, std::string_view token) {
    // The path must not be empty, or substr throws; parse_head accepts only targets that start
    // with a slash.
    const std::string_view name = path == "/" ? "index.html" : path.substr(1);
    const auto type = content_type_of(name);
    auto body = type && is_plain_name(name) ? read_page_file(source, name) : std::nullopt;
    // A body implies a type, so dereferencing the type below needs no check of its own.
    if (!body) return api_error(404, "introuvable", "introuvable");
    if (name == "index.html") {
        // Done on the copy in memory at each request: the source keeps its marker.
        body = replace_all(utf8_lossy(*body), "<!--brix-jeton-->", format(R"({}"{}">)", token_element_start, token));
    }

    Response response{200, *type, *std::move(body), {{"Cache-Control", "no-cache"}}};
    if (type->starts_with("text/html")) {
        response.headers.emplace_back("Content-Security-Policy", content_security_policy);
        // Says the same as frame-ancestors 'none', for browsers that do not know that directive.
        response.headers.emplace_back("X-Frame-Options", "DENY");
    }
    return response;
}

}  // namespace brix::app
