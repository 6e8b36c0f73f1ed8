/*
 * Sets up and inspects files for the tests. A temporary folder holds what a test writes and is
 * removed with its value; other functions place links, pipes and folders where a program expects
 * to write. Snapshots of a folder, as hashes, as bytes or as a described tree, are maps by name,
 * so that two of them compare directly. Programs are run from the folder of the test's own
 * executable. Failures of the setup mostly go through `must`, while the functions that return an
 * optional or a bool leave the answer to the caller.
 */
#include "tests/support/files.hpp"

#include <filesystem>

#ifdef _WIN32
#include "marl-base/platform/windows.hpp"
#else
#include <sys/stat.h>
#endif

#include "marl-base/fnv.hpp"
#include "marl-base/number.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "tests/support/must.hpp"

namespace marl {

IoResult<> write_file(const Path& path, ByteView bytes) {
    MARL_TRY(File file, File::create(path));
    return file.write(bytes);
}

}  // namespace marl

namespace marl::test {

// The name holds a space and an accented letter, so tests that use this folder meet both in their
// paths.
TempFolder::TempFolder() : TempFolder("brix é ") {}

// The temporary folder's path is made canonical first, so that names built from it compare with
// canonical ones. Six random bytes keep tests that run at once apart.
TempFolder::TempFolder(std::string_view name_start)
    : path_(must(canonical_path(std::filesystem::temp_directory_path())) /
            to_path(std::string(name_start) + to_hex(must(random_bytes(6))))) {
    must(create_folders(path_));
}

// A failed removal is ignored, as a destructor must not throw.
TempFolder::~TempFolder() { std::ignore = remove_tree(path_); }

Path TempFolder::write(std::string_view name, std::string_view contents) const {
    Path file = *this / name;
    must(create_folders(file.parent_path()));
    must(write_file(file, contents));
    return file;
}

std::string_view trap_name(Trap trap) { return trap == Trap::SymbolicLink ? "symbolic link" : "hard link"; }

// A folder that cannot be listed gives an empty map, the same as an empty folder.
FileHashes folder_hashes(const Path& folder) {
    FileHashes hashes;
    for (const Path& file : list_folder(folder).value_or(std::vector<Path>())) {
        if (is_file(file))
            hashes[path_text(file.filename())] = std::hash<std::string_view>()(as_text(must(read_file(file))));
    }
    return hashes;
}

void write_file_hashes(const Path& path, const FileHashes& hashes) {
    std::string text;
    for (const auto& [name, hash] : hashes) text += format("{} {}\n", hash, name);
    must(replace_file(path, text));
}

// Reads back the lines of write_file_hashes, where the hash stands first because it holds no
// space, while a name may. A line of another form throws, so a damaged file is not taken for a
// short one.
FileHashes read_file_hashes(const Path& path) {
    FileHashes hashes;
    const std::string text = must(read_text_file(path));
    for (const std::string_view line : split(text, '\n')) {
        if (line.empty()) continue;
        const auto sides = split_once(line, " ");
        const auto hash = sides ? parse_u64(sides->first) : std::nullopt;
        if (!hash) throw std::runtime_error(format("{}: not a hash and a name: {}", path_text(path), line));
        hashes[std::string(sides->second)] = *hash;
    }
    return hashes;
}

void give_second_name(const Path& file, const Path& at) {
    std::error_code error;
    std::filesystem::create_hard_link(file, at, error);
    // A hard link cannot cross file systems, so a copy takes its place there; other errors throw.
    if (error == std::errc::cross_device_link) {
        std::filesystem::copy_file(file, at);
    } else if (error) {
        throw std::filesystem::filesystem_error("second name", file, at, error);
    }
}

void set_trap(Trap trap, const Path& at, const Path& victim) {
    must(create_folders(at.parent_path()));
    if (trap == Trap::SymbolicLink) {
#ifdef _WIN32
        // The C++ library of MinGW has no symbolic links.
        const DWORD flags = is_folder(victim) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
        must(checked(
            CreateSymbolicLinkW(at.c_str(), victim.c_str(), flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)));
#else
        std::filesystem::create_symlink(victim, at);
#endif
    } else {
        // A hard link needs a victim that exists and lies on the same file system.
        std::filesystem::create_hard_link(victim, at);
    }
}

std::string_view standing_name(Standing standing) {
    switch (standing) {
        case Standing::SymbolicLink: return "symbolic link";
        case Standing::HardLink: return "hard link";
        case Standing::Pipe: return "pipe";
        case Standing::Folder: return "folder";
    }
    return "?";
}

// False means that this kind cannot be made here, so that a test can pass over it; on Windows that
// holds for symbolic links and pipes.
bool stand(Standing standing, const Path& at, const Path& victim) {
    switch (standing) {
        case Standing::SymbolicLink:
#ifdef _WIN32
            return false;
#endif
        case Standing::HardLink:
            // Outside Windows the symbolic link's case falls through to this line, hence the
            // second look at `standing`.
            set_trap(standing == Standing::SymbolicLink ? Trap::SymbolicLink : Trap::HardLink, at, victim);
            return true;
        case Standing::Pipe:
#ifdef _WIN32
            return false;
#else
            must(create_folders(at.parent_path()));
            return ::mkfifo(at.c_str(), 0600) == 0;
#endif
        case Standing::Folder: must(create_folders(at)); return true;
    }
    return false;
}

Path source_file(std::string_view name) { return to_path(MARL_SOURCE_DIR) / to_path(name); }

// Nothing when the variable is unset. Whether the file exists is not checked.
std::optional<Path> real_data(std::string_view name) {
    const auto folder = environment_path("BRIX_REAL_DATA");
    if (!folder) return std::nullopt;
    return *folder / to_path(name);
}

std::map<std::string, std::string> folder_tree(const Path& folder) {
    std::map<std::string, std::string> tree;
    std::error_code code;
    // An error ends the walk and keeps what was gathered, so a missing folder gives an empty tree.
    for (auto entry = std::filesystem::recursive_directory_iterator(folder, code);
         !code && entry != std::filesystem::recursive_directory_iterator(); entry.increment(code)) {
        const std::string name = path_text(entry->path().lexically_relative(folder));
        // Links are tested first, because is_directory follows them and would record a link to a
        // folder as a folder.
        if (entry->is_symlink()) {
            tree[name] = "lien " + path_text(std::filesystem::read_symlink(entry->path()));
        } else if (entry->is_directory()) {
            tree[name] = "dossier";
        } else {
            // Bytes stand for themselves in a short text, so that a difference reads in a failure.
            const auto bytes = read_text_file(entry->path());
            tree[name] = bytes ? format("{} octets, FNV-1a {:016x}", bytes->size(), fnv1a(*bytes)) : "illisible";
        }
    }
    return tree;
}

std::map<std::string, Bytes> folder_contents(const Path& folder) {
    std::map<std::string, Bytes> contents;
    for (const Path& file : list_folder(folder).value_or(std::vector<Path>())) {
        if (is_file(file)) contents[path_text(file.filename())] = must(read_file(file));
    }
    return contents;
}

Path program(std::string_view name) {
    return with_suffix(must(own_executable()).parent_path() / to_path(name), program_suffix);
}

// A program that ends with a failure code is returned like any other, for the test to check its
// code.
Finished run(std::string_view name, std::vector<std::string> arguments,
             std::vector<std::pair<std::string, std::string>> environment) {
    return must(run_process({program(name), std::move(arguments), std::move(environment)}));
}

}  // namespace marl::test
