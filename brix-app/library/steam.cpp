/*
 * Finds the game's Paks folder by reading Steam's own text files. Candidate Steam folders come
 * from the registry, then from the program folders; each is tried as a library itself, then
 * through the libraries it lists, and the first one whose manifest leads to an existing folder
 * wins. Files that cannot be read give no tokens, so the search just goes on.
 */
#include "brix-app/library/steam.hpp"

#include <algorithm>

#include "marl-base/file.hpp"
#include "marl-base/platform/desktop.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

using namespace marl;

constexpr size_t max_steam_file_bytes = 1 << 20;
constexpr size_t max_folder_name_size = 255;
constexpr size_t max_build_digits = 20;

/// The double-quoted strings of one of Steam's text files, in order; its nesting does not matter here.
std::vector<std::string> read_tokens(const Path& path) {
    const auto file = File::open(path);
    if (!file) return {};
    Bytes bytes(std::min<uint64_t>(file->size().value_or(0), max_steam_file_bytes));
    // Cut to the bytes really read; a failed read leaves an empty text and so no tokens.
    const std::string_view text = as_text(bytes).substr(0, file->read_at(0, bytes).value_or(0));
    if (!is_utf8(text)) return {};

    std::vector<std::string> tokens;
    for (size_t at = text.find('"'); at < text.size(); at = text.find('"', at + 1)) {
        std::string token;
        // Ends on the closing quote, so that the outer search resumes after it and does not take
        // it for an opening one.
        for (++at; at < text.size() && text[at] != '"'; ++at) {
            // A backslash gives the character after it: D:\\Games in the file becomes D:\Games,
            // and an escaped quote does not end the token.
            if (text[at] == '\\' && at + 1 < text.size()) ++at;
            token += text[at];
        }
        // A string still open at the end of the text is dropped.
        if (at < text.size()) tokens.push_back(std::move(token));
    }
    return tokens;
}

/// The token after each one that reads `key`.
std::vector<std::string> values_of(std::span<const std::string> tokens, std::string_view key) {
    std::vector<std::string> values;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        // Keys and values are not told apart: a value that happens to read `key` also yields the
        // token after it.
        if (equals_ignoring_case(tokens[i], key)) values.push_back(tokens[i + 1]);
    }
    return values;
}

// The name comes from a file and is joined to a path, so it must be a single component: no
// separator, no drive colon, no "..".
bool is_plain_folder_name(std::string_view name) {
    return !name.empty() && name.size() <= max_folder_name_size && name != "." && name != ".." &&
           name.find_first_of("/\\:") == name.npos && std::ranges::none_of(code_points(name), is_control);
}

bool is_build_id(std::string_view text) {
    return !text.empty() && text.size() <= max_build_digits && std::ranges::all_of(text, is_digit);
}

std::optional<SteamGame> game_in_library(const Path& library) {
    const auto manifest = read_tokens(library / "steamapps" / "appmanifest_" BRIX_STEAM_APP_ID ".acf");
    const auto folders = values_of(manifest, "installdir");
    if (folders.empty() || !is_plain_folder_name(folders.front())) return std::nullopt;

    SteamGame game{library / "steamapps" / "common" / to_path(folders.front()) / "marl" / "Content" / "Paks"};
    if (!is_folder(game.paks)) return std::nullopt;
    const auto builds = values_of(manifest, "buildid");
    // An unusable build number does not lose the game; `build` just stays empty.
    if (!builds.empty() && is_build_id(builds.front())) game.build = builds.front();
    return game;
}

}  // namespace

std::optional<SteamGame> find_steam_game(std::span<const Path> steam_folders) {
    for (const Path& steam : steam_folders) {
        if (auto game = game_in_library(steam)) return game;
        for (const std::string& library : values_of(read_tokens(steam / "steamapps" / "libraryfolders.vdf"), "path")) {
            if (auto game = game_in_library(to_path(library))) return game;
        }
    }
    return std::nullopt;
}

std::optional<SteamGame> find_steam_game() {
    std::vector<Path> folders;
    // A missing registry value counts as a blank one, and neither adds a folder.
    const std::string registered = user_registry_text(R"(Software\Valve\Steam)", "SteamPath").value_or("");
    if (!trim(registered).empty()) folders.push_back(to_path(trim(registered)));
    for (const char* variable : {"ProgramFiles(x86)", "ProgramFiles"}) {
        if (const auto programs = environment(variable)) folders.push_back(to_path(*programs) / "Steam");
    }
    return find_steam_game(folders);
}

}  // namespace brix::app
