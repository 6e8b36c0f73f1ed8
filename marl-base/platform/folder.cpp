#include "marl-base/platform/folder.hpp"

namespace marl {

namespace {

/// Name by name from where the path starts, each folder held before the next name is looked up in it: what the path
/// leads to is what was made or found on the way, and a ".." goes up from the folder it follows.
IoResult<Folder> walk_making(const Path& path, std::vector<MadeFolder>& made) {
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
        MARL_TRY(Folder next, in_writing(folder.open_folder(name, links)));
        if (new_folder) {
            MARL_TRY(const auto identity, in_writing(next.identity()));
            made.push_back({std::move(folder), name, identity});
        }
        folder = std::move(next);
    }
    return folder;
}

/// Deepest first, each hold let go once its folder is done with: Windows removes no folder that is held open.
void remove_made(std::vector<MadeFolder>& made) {
    for (; !made.empty(); made.pop_back()) {
        const MadeFolder& last = made.back();
        // Looked at just before: a folder that another put at the name since stays.
        const auto standing = last.parent.info(last.name);
        const bool ours = standing && standing->kind == FileKind::Folder && standing->identity == last.identity;
        // One that is not empty yet keeps those above it.
        if (ours && !last.parent.remove_empty_folder(last.name)) return;
    }
}

}  // namespace

IoResult<MadeFolders> create_and_hold_folders(const Path& path) {
    std::vector<MadeFolder> made;
    auto held = walk_making(path, made);
    // A path that cannot be made whole leaves none of it.
    if (!held) remove_made(made);
    if (!held) return std::unexpected(held.error());
    return MadeFolders{std::move(*held).named(path), std::move(made)};
}

std::vector<MadeFolder> remove_made_folders(MadeFolders folders) {
    std::vector<MadeFolder> made = std::move(folders.made);
    { const Folder released = std::move(folders.folder); }
    return remove_made_folders(std::move(made));
}

std::vector<MadeFolder> remove_made_folders(std::vector<MadeFolder> made) {
    remove_made(made);
    return made;
}

}  // namespace marl
