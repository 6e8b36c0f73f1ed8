#include "marl-base/platform/folder.hpp"

#include "marl-base/file.hpp"
#include "marl-base/text.hpp"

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

IoResult<Folder> open_folder_itself(const Path& path) {
    const std::string name = path_text(path.filename());
    if (name.empty() || name == "." || name == "..") return Folder::open(path);
    MARL_TRY(const Folder parent, Folder::open(path.has_parent_path() ? path.parent_path() : Path(".")));
    MARL_TRY(Folder folder, parent.open_folder(name));
    return std::move(folder).named(path);
}

IoResult<std::string> read_plain_file_capped(const Folder& folder, std::string_view name, uint64_t max_bytes) {
    MARL_TRY(const File file, folder.open_plain(name));
    MARL_TRY(const uint64_t size, file.size());
    const auto refused = [&](std::errc code, std::string_view why) {
        return std::unexpected(IoError{std::make_error_code(code), format("{} : {}", path_text(folder / name), why)});
    };
    if (size > max_bytes) return refused(std::errc::file_too_large, format("{} octets, {} au plus", size, max_bytes));
    Bytes bytes(size + 1);
    MARL_TRY(const size_t got, file.read_at(0, bytes));
    if (got > size) return refused(std::errc::io_error, "a grossi pendant la lecture");
    return std::string(as_text(bytes).substr(0, got));
}

IoResult<> replace_file(const Folder& folder, std::string_view name, std::string_view text,
                        std::string_view temporary_suffix) {
    const std::string temporary = std::string(name) + std::string(temporary_suffix);
    auto result = [&]() -> IoResult<> {
        // A link or a second name left at the temporary name takes no bytes elsewhere.
        if (const auto removed = folder.remove(temporary); !removed && !removed.error().not_found()) return removed;
        MARL_TRY(File file, folder.create_new(temporary));
        MARL_TRY(file.write(as_bytes(text)));
        MARL_TRY(file.flush_to_disk());
        return folder.rename(temporary, name);
    }();
    if (!result) std::ignore = folder.remove(temporary);
    return result;
}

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
