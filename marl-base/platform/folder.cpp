#include "marl-base/platform/folder.hpp"

#include <ranges>

namespace marl {

namespace {

/// Name by name from where the path starts, each folder held before the next name is looked up in it: what the path
/// leads to is what was made or found on the way, and a ".." goes up from the folder it follows.
IoResult<Folder> walk_making(const Path& path, std::vector<std::pair<Folder, std::string>>& made) {
    MARL_TRY(Folder folder, in_writing(Folder::open(path.root_path())));
    for (const Path& step : path.relative_path()) {
        const std::string name = path_text(step);
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            MARL_TRY(folder, in_writing(folder.parent()));
            continue;
        }
        MARL_TRY(const bool new_folder, folder.create_folder(name));
        // One that it made is taken at the name itself; one that stood is followed as the path follows it.
        const auto links = new_folder ? Folder::Links::Refuse : Folder::Links::Follow;
        if (new_folder) {
            MARL_TRY(Folder parent, in_writing(folder.duplicate()));
            made.emplace_back(std::move(parent), name);
        }
        MARL_TRY(folder, in_writing(folder.open_folder(name, links)));
    }
    return folder;
}

/// Deepest first, each hold let go once its folder is done with: Windows removes no folder that is held open.
void remove_made(std::vector<std::pair<Folder, std::string>>& made) {
    for (; !made.empty(); made.pop_back()) std::ignore = made.back().first.remove_empty_folder(made.back().second);
}

}  // namespace

IoResult<MadeFolders> create_and_hold_folders(const Path& path) {
    std::vector<std::pair<Folder, std::string>> made;
    auto held = walk_making(path, made);
    // A path that cannot be made whole leaves none of it.
    if (!held) remove_made(made);
    if (!held) return std::unexpected(held.error());
    return MadeFolders{std::move(*held).named(path), std::move(made)};
}

void remove_made_folders(MadeFolders folders) {
    std::vector<std::pair<Folder, std::string>> made = std::move(folders.made);
    { const Folder released = std::move(folders.folder); }
    remove_made(made);
}

}  // namespace marl
