/*
 * Keeps a tree of file paths as flat arrays whose records link to each other by index, with their
 * names in a shared string table. Reading copies the links as stored, so `walk_files` is what
 * copes with bad ones; listing, lookup by entry and the length check after reading all go through
 * it. Insertion follows the same chains without such guards and needs links that end. The writer
 * puts out the mount point, directories, files and strings in the order in which the reader takes
 * them.
 */
#include "marl-iostore/directory_index.hpp"

#include <algorithm>

#include "marl-base/cursor.hpp"
#include "marl-base/find_or_append.hpp"
#include "marl-base/out.hpp"
#include "marl-base/text.hpp"

namespace marl::iostore {
namespace {

/// Far above any real path. Names are shared and nest, so without a bound a small index could list gigabytes.
constexpr size_t max_path_size = 4096;

std::string_view name_of(const DirectoryIndex& index, uint32_t name) {
    if (name == no_index) return "";
    return name < index.strings.size() ? std::string_view(index.strings[name]) : "?";
}

/// Calls `visit(path, entry)` for each file that the root leads to, once whatever the links are.
/// Returns false on meeting a path that is too long.
template <class Visit>
bool walk_files(const DirectoryIndex& index, Visit visit) {
    if (index.directories.empty()) return true;
    // One flag per record: a chain stops at a record it has met before, so cycles end and the work
    // is bounded by the number of records.
    std::vector<bool> listed(index.file_entries.size());
    std::vector<bool> chained(index.directories.size());

    // Depth first, so that the parent's path is always a prefix of `path`.
    struct Pending {
        uint32_t directory;
        // The length to cut `path` back to before this directory's name is added. Under the mount
        // point "M/", directory "A" gives "M/A/" and its file "x" gives "M/A/x"; a sibling "B"
        // then cuts back to 2 bytes and gives "M/B/".
        size_t parent_path_size;
    };
    std::string path = index.mount_point;
    std::vector<Pending> stack{{0, path.size()}};
    while (!stack.empty()) {
        const DirectoryEntry& directory = index.directories[stack.back().directory];
        path.resize(stack.back().parent_path_size);
        stack.pop_back();
        // A directory without a name, as `insert` makes the root, adds neither text nor slash, so
        // its files follow the mount point directly.
        if (directory.name != no_index) path.append(name_of(index, directory.name)).push_back('/');
        const size_t size = path.size();
        if (size > max_path_size) return false;

        // `no_index` needs no test of its own: it fails the range check as a link out of range
        // does.
        for (auto i = directory.first_file; i < listed.size() && !listed[i]; i = index.file_entries[i].next_file) {
            listed[i] = true;
            path.append(name_of(index, index.file_entries[i].name));
            if (path.size() > max_path_size) return false;
            visit(path, index.file_entries[i].user_data);
            path.resize(size);
        }
        for (auto i = directory.first_child; i < chained.size() && !chained[i]; i = index.directories[i].next_sibling) {
            chained[i] = true;
            // Index 0 is the root, where the walk began. A link back to it is not walked again,
            // but the chain goes on through its sibling link.
            if (i != 0) stack.push_back({i, size});
        }
    }
    return true;
}

uint32_t intern(std::vector<std::string>& strings, std::string_view name) {
    return static_cast<uint32_t>(find_or_append(strings, name));
}

/// The entry of that name in the chain that starts at `first`, appended to it if need be.
/// `first` may lie in `entries`: it is not touched once they have grown.
template <class Entry>
uint32_t find_or_link(std::vector<Entry>& entries, uint32_t& first, uint32_t Entry::*next, uint32_t name) {
    // Points at the field that holds the current index, `first` or an entry's `next`, so that
    // appending to an empty chain and to a long one is the same write.
    uint32_t* link = &first;
    for (; *link != no_index; link = &(entries[*link].*next)) {
        if (entries[*link].name == name) return *link;
    }
    // The link is written before the entries grow, since `push_back` may move them and leave
    // `link` dangling. The size before growth is the new entry's index: with 3 entries, the added
    // one is 3.
    const uint32_t added = *link = static_cast<uint32_t>(entries.size());
    entries.push_back({.name = name});
    return added;
}

bool is_refused_component(std::string_view name) {
    return name.empty() || name == "." || name == ".." || name.contains('\\');
}

}  // namespace

std::vector<IndexedFile> DirectoryIndex::files() const {
    std::vector<IndexedFile> list;
    // Enough for the whole list, as the walk visits a file record at most once.
    list.reserve(file_entries.size());
    walk_files(*this, [&](const std::string& path, uint32_t entry) { list.push_back({path, entry}); });
    std::ranges::stable_sort(list, {}, &IndexedFile::path);
    return list;
}

std::optional<std::string> DirectoryIndex::path_of(size_t entry) const {
    std::optional<std::string> first;
    walk_files(*this, [&](const std::string& path, uint32_t listed) {
        // Keeping the smallest path gives what sorting would put first: an entry met as "b" and
        // then as "a" yields "a". The walk therefore cannot stop at the first match.
        if (listed == entry && (!first || path < *first)) first = path;
    });
    return first;
}

Result<> check_index_path(std::string_view mount_point, std::string_view path) {
    // The bound is the one that `walk_files` applies to the joined path: under a mount point of 6
    // bytes, a path of 4090 passes and one of 4091 is refused.
    if (path.empty() || mount_point.size() + path.size() > max_path_size ||
        std::ranges::any_of(split(path, '/'), is_refused_component)) {
        return invalid("chemin", "{}", path);
    }
    return {};
}

Result<> DirectoryIndex::insert(std::string_view path, uint32_t entry) {
    // Checked before anything is changed, so a refused path leaves no stray directory or string
    // behind. It also ensures that there is a last component to take as the file name.
    MARL_TRY(check_index_path(mount_point, path));
    const std::vector<std::string_view> components = split(path, '/');
    if (directories.empty()) directories.emplace_back();

    uint32_t directory = 0;
    for (const std::string_view name : std::span(components).first(components.size() - 1)) {
        // Inserting "A/x" into an empty index makes directory 1 the root's first child and file 0
        // its first file. "A/y" then finds directory 1 again and links file 1 behind file 0.
        directory = find_or_link(directories, directories[directory].first_child, &DirectoryEntry::next_sibling,
                                 intern(strings, name));
    }
    const uint32_t file = find_or_link(file_entries, directories[directory].first_file, &FileEntry::next_file,
                                       intern(strings, components.back()));
    file_entries[file].user_data = entry;
    return {};
}

Result<DirectoryIndex> read_directory_index(ByteView bytes) {
    Cursor cursor{bytes};
    DirectoryIndex index;
    MARL_TRY(index.mount_point, cursor.read_fstring("mount point"));

    // 16 bytes are the four 32-bit fields read below for a directory; the 12 of a file entry are
    // its three.
    MARL_TRY(const size_t directory_count, cursor.read_count(16, "directory entries"));
    index.directories.resize(directory_count);
    for (DirectoryEntry& directory : index.directories) {
        MARL_TRY(directory.name, cursor.read_u32("dir name"));
        MARL_TRY(directory.first_child, cursor.read_u32("dir first child"));
        MARL_TRY(directory.next_sibling, cursor.read_u32("dir next sibling"));
        MARL_TRY(directory.first_file, cursor.read_u32("dir first file"));
    }

    MARL_TRY(const size_t file_count, cursor.read_count(12, "file entries"));
    index.file_entries.resize(file_count);
    for (FileEntry& file : index.file_entries) {
        MARL_TRY(file.name, cursor.read_u32("file name"));
        MARL_TRY(file.next_file, cursor.read_u32("next file"));
        MARL_TRY(file.user_data, cursor.read_u32("user data"));
    }

    MARL_TRY(const size_t string_count, cursor.read_count(4, "string table"));
    index.strings.resize(string_count);
    for (std::string& text : index.strings) {
        MARL_TRY(text, cursor.read_fstring("string"));
    }

    // Walked only for its path lengths. Links and name indices out of range are accepted here and
    // dealt with at each walk.
    if (!walk_files(index, [](const std::string&, uint32_t) {})) {
        return invalid("directory index", "chemin de plus de {} octets", max_path_size);
    }
    return index;
}

Bytes write_directory_index(const DirectoryIndex& index) {
    Bytes out;
    // Decided by the files alone: directories without any file are dropped, and the mount point
    // with them.
    if (index.file_entries.empty()) return out;
    put_fstring(out, index.mount_point);
    put_count(out, index.directories.size());
    // The bindings follow the order of the struct's members, which is also the stored order.
    // Reordering the members would change what is written.
    for (const auto& [name, first_child, next_sibling, first_file] : index.directories) {
        for (const uint32_t value : {name, first_child, next_sibling, first_file}) put_u32(out, value);
    }
    put_count(out, index.file_entries.size());
    for (const auto& [name, next_file, user_data] : index.file_entries) {
        for (const uint32_t value : {name, next_file, user_data}) put_u32(out, value);
    }
    put_count(out, index.strings.size());
    for (const std::string& text : index.strings) put_fstring(out, text);
    return out;
}

}  // namespace marl::iostore
