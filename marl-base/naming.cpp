/*
 * Puts a file's path before the words of an error unless it stands there already. `naming_once`
 * and `words_after` make the same test, so the second strips what the first adds. `read_from`
 * chooses the form by the error's kind.
 */
#include "marl-base/naming.hpp"

namespace marl {
namespace {

constexpr std::string_view separator = " : ";

}  // namespace

std::string naming_once(std::string_view path, std::string words) {
    // The separator must follow too: with the path "a.js", the words "a.json : x" still get the
    // path.
    if (words.starts_with(path) && std::string_view(words).substr(path.size()).starts_with(separator)) return words;
    std::string named(path);
    named += separator;
    named += words;
    return named;
}

std::string words_after(std::string_view path, std::string_view words) {
    if (words.starts_with(path) && words.substr(path.size()).starts_with(separator)) {
        words.remove_prefix(path.size() + separator.size());
    }
    return std::string(words);
}

ReadError read_from(std::string_view what, const Path& path, ReadError error) {
    const std::string name = path_text(path);
    if (auto* io = std::get_if<IoError>(&error.kind)) {
        name_path(path, *io);
        return error;
    }
    // Searches the whole text, since a reader beneath may have put its own words before the path.
    if (error.text().contains(name)) return error;
    if (auto* own = std::get_if<ReadError::Invalid>(&error.kind); own && own->what == what) {
        own->message = naming_once(name, std::move(own->message));
        return error;
    }
    return ReadError::Invalid{std::string(what), naming_once(name, error.text())};
}

}  // namespace marl
