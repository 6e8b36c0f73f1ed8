#include "marl-base/platform/folder.hpp"

#include <algorithm>
#include <cwctype>
#include <string_view>

#include "marl-base/file.hpp"
#include "marl-base/text.hpp"

namespace marl {

namespace {

/// Name by name from where the path starts, each folder held before the next name is looked up in it: what the path
/// leads to is what was made or found on the way, and a ".." goes up from the folder it follows.
IoResult<Folder> walk_making(const Path& path, std::vector<MadeFolder>& made) {
    const PathStart start = split_path_start(path);
    MARL_TRY(Folder folder, in_writing(Folder::open(start.root)));
    for (const Path& step : start.rest) {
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

#ifdef _WIN32
bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

/// Where the name that begins at `at` ends, at a separator or the end.
size_t name_end(std::wstring_view text, size_t at) {
    while (at < text.size() && !is_separator(text[at])) ++at;
    return at;
}

/// The length of the start of `text`, its separator after it included.
size_t start_size(std::wstring_view text) {
    const auto after_name = [&](size_t at) { return std::min(name_end(text, at) + 1, text.size()); };
    if (text.size() >= 2 && is_separator(text[0]) && is_separator(text[1])) {
        // "\\?\" and "\\.\" lead to a drive, a volume or a share: "\\?\C:\", "\\?\UNC\server\share\".
        if (text.size() >= 4 && (text[2] == L'?' || text[2] == L'.') && is_separator(text[3])) {
            const size_t name = name_end(text, 4);
            const std::wstring_view first = text.substr(4, name - 4);
            const bool share = first.size() == 3 && std::towupper(first[0]) == L'U' &&
                               std::towupper(first[1]) == L'N' && std::towupper(first[2]) == L'C';
            return share ? after_name(after_name(after_name(4))) : after_name(4);
        }
        return after_name(after_name(2));  // "\\server\share\"
    }
    if (text.size() >= 2 && text[1] == L':') return text.size() > 2 && is_separator(text[2]) ? 3 : 2;
    return !text.empty() && is_separator(text[0]) ? 1 : 0;
}
#endif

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

std::string replacement_temporary_name(std::string_view name, std::string_view temporary_suffix) {
    return std::string(name) + std::string(temporary_suffix);
}

IoResult<> replace_file(const Folder& folder, std::string_view name, std::string_view text,
                        std::string_view temporary_suffix) {
    const std::string temporary = replacement_temporary_name(name, temporary_suffix);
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

PathStart split_path_start(const Path& path) {
#ifdef _WIN32
    const std::wstring& text = path.native();
    const size_t size = start_size(text);
    size_t rest = size;
    while (rest < text.size() && is_separator(text[rest])) ++rest;
    const bool shared = text.size() >= 2 && is_separator(text[0]) && is_separator(text[1]);
    const bool drive = text.size() >= 3 && text[1] == L':' && is_separator(text[2]);
    return {Path(text.substr(0, size)), Path(text.substr(rest)), shared || drive};
#else
    return {path.root_path(), path.relative_path(), path.is_absolute()};
#endif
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
