#include <algorithm>
#include <map>

#include "brix/commands.hpp"
#include "brix/size_text.hpp"
#include "marl-base/file.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/container_set.hpp"

namespace brix {
namespace {

using namespace iostore;

/// `descent` holds the folders being walked: links are followed, and one may lead back to any of them.
IoResult<> walk_utoc_files(const Path& folder, std::vector<Path> descent, std::vector<Path>& found) {
    MARL_TRY(const Path canonical, canonical_path(folder));
    if (std::ranges::find(descent, canonical) != descent.end()) return {};
    descent.push_back(canonical);

    MARL_TRY(const auto entries, list_folder(folder));
    for (const Path& entry : entries) {
        if (is_folder(entry)) {
            MARL_TRY(walk_utoc_files(entry, descent, found));
        } else if (path_text(entry.extension()) == ".utoc") {
            found.push_back(entry);
        }
    }
    return {};
}

/// The folders of a path, two levels at most; a file at the root stands for itself.
std::string_view top_folders(std::string_view path) {
    while (path.starts_with(game_mount_point)) path.remove_prefix(game_mount_point.size());
    const size_t first = path.find('/');
    if (first == std::string_view::npos) return path;
    const size_t second = path.find('/', first + 1);
    return path.substr(0, second == std::string_view::npos ? first : second);
}

std::string main_folder(std::span<const IndexedFile> files) {
    if (files.empty()) return "";
    // Descending, so that the last name wins a tie.
    std::map<std::string_view, size_t, std::greater<>> counts;
    for (const IndexedFile& file : files) ++counts[top_folders(file.path)];
    const auto& [folder, count] = *std::ranges::max_element(counts, {}, [](const auto& pair) { return pair.second; });
    return format("{} ({})", folder, count);
}

void print_row(const Path& path, const Path& folder) {
    const std::string name = utf8_lossy(path_text(path.lexically_relative(folder)));
    const auto toc = read_toc_file(path);
    if (!toc) {
        // The row names the file already.
        const std::string named = format("{} invalide : {} : ", iostore::container_word, path_text(path));
        const std::string said = toc.error().text();
        return println("{:<44} illisible : {}", name, strip_prefix(said, named).value_or(said));
    }
    const auto files = toc->files();
    println("{:<44} {:>3} {:>#5x} {:>7} {:>11}  {}", name, toc->version, toc->flags, files.size(), format_mo(*toc),
            main_folder(files));
}

}  // namespace

Result<> cmd_paks(Arguments arguments, std::string_view /*usage*/) {
    const Path folder = to_path(arguments[0]);
    std::vector<Path> paths;  // Each folder is listed in order, so the paths come sorted by components.
    MARL_TRY(walk_utoc_files(folder, {}, paths));
    println("{:<44} {:>3} {:>5} {:>7} {:>11}  premier dossier", "conteneur", "ver", "drap", "fichiers", "taille");
    for (const Path& path : paths) print_row(path, folder);
    return {};
}

}  // namespace brix
