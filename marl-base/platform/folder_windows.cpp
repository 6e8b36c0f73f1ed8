#include <algorithm>

#include "marl-base/file.hpp"
#include "marl-base/platform/file_faults.hpp"
#include "marl-base/platform/folder.hpp"
#include "marl-base/platform/game_guard.hpp"
#include "marl-base/platform/windows.hpp"

// The folder is held without leave to delete it, which Windows asks of whoever would move or rename it, and refuses
// for any folder above an open one. The calls go by its final path, taken from the handle when it was opened: it keeps
// leading to the folder while it is held, and no link on the way to the path that it was opened by can lead them
// elsewhere. Their failures name that path.

namespace marl {
namespace {

/// A name with a separator or a drive would reach beyond the held folder.
IoResult<> check_plain_name(std::string_view name) {
    const bool plain = !name.empty() && name != "." && name != ".." && std::ranges::none_of(name, [](char c) {
        return c == '/' || c == '\\' || c == ':' || c == '\0';
    });
    if (!plain) return last_error(ERROR_INVALID_NAME);
    return {};
}

IoResult<Handle> hold(const Path& path, DWORD flags) {
    constexpr DWORD share_but_delete = FILE_SHARE_READ | FILE_SHARE_WRITE;
    MARL_TRY(Handle handle,
             owned(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, share_but_delete, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr)));
    BY_HANDLE_FILE_INFORMATION info{};
    MARL_TRY(checked(GetFileInformationByHandle(native(handle), &info)));
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return last_error(ERROR_CANT_ACCESS_FILE);
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return last_error(ERROR_DIRECTORY);
    return handle;
}

IoResult<Path> final_path(const Handle& handle) {
    MARL_TRY(const std::wstring name, filled_text([&](wchar_t* text, DWORD size) {
                 return GetFinalPathNameByHandleW(native(handle), text, size, VOLUME_NAME_DOS);
             }));
    // Without the verbatim prefix, under which neither "/" nor ".." would be understood.
    constexpr std::wstring_view verbatim_share = LR"(\\?\UNC\)";
    constexpr std::wstring_view verbatim = LR"(\\?\)";
    if (name.starts_with(verbatim_share)) return Path(LR"(\\)" + name.substr(verbatim_share.size()));
    return Path(name.substr(name.starts_with(verbatim) ? verbatim.size() : 0));
}

uint64_t join(DWORD high, DWORD low) { return uint64_t{high} << 32 | low; }

/// The failure of a call made by the final path, worded with the path that the folder was opened by.
template <class T>
IoResult<T> shown(IoResult<T> result, const Path& real, const Path& path) {
    if (result || real == path) return result;
    const std::string from = path_text(real);
    const std::string to = path_text(path);
    std::string& message = result.error().message;
    for (size_t at = message.find(from); at != std::string::npos; at = message.find(from, at + to.size()))
        message.replace(at, from.size(), to);
    return result;
}

}  // namespace

IoResult<Folder> Folder::open(const Path& path) {
    if (path.native().contains(L'\0')) return last_error(ERROR_INVALID_NAME);
    MARL_TRY(Handle handle, naming(path, hold(path.empty() ? Path(L".") : path, 0)));
    MARL_TRY(Path real, final_path(handle));
    return Folder(std::move(handle), path, std::move(real));
}

IoResult<Folder> Folder::duplicate() const {
    HANDLE copy = nullptr;
    const HANDLE process = GetCurrentProcess();
    MARL_TRY(checked(DuplicateHandle(process, native(handle_), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)));
    return Folder(Handle(reinterpret_cast<intptr_t>(copy)), path_, real_);
}

Path Folder::reach(std::string_view name) const { return real_ / to_path(name); }

IoResult<Path> Folder::canonical() const { return final_path(handle_); }

IoResult<std::array<uint64_t, 2>> Folder::identity() const {
    BY_HANDLE_FILE_INFORMATION info{};
    MARL_TRY(checked(GetFileInformationByHandle(native(handle_), &info)));
    return std::array<uint64_t, 2>{info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow)};
}

IoResult<FileInfo> Folder::info(std::string_view name, Links links) const {
    MARL_TRY(check_plain_name(name));
    const Path path = real_ / to_path(name);
    return shown(links == Links::Refuse ? link_info(path) : file_info(path), real_, path_);
}

IoResult<Folder> Folder::open_folder(std::string_view name, Links links) const {
    MARL_TRY(check_plain_name(name));
    const Path path = real_ / to_path(name);
    MARL_TRY(Handle handle,
             shown(naming(path, hold(path, links == Links::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0)), real_, path_));
    MARL_TRY(Path real, final_path(handle));
    return Folder(std::move(handle), *this / name, std::move(real));
}

IoResult<Folder> Folder::parent() const {
    MARL_TRY(Handle handle, hold(real_ / "..", 0));
    MARL_TRY(Path real, final_path(handle));
    return Folder(std::move(handle), path_ / "..", std::move(real));
}

IoResult<File> Folder::open_plain(std::string_view name) const {
    MARL_TRY(check_plain_name(name));
    MARL_TRY(File file, shown(File::open_plain(real_ / to_path(name)), real_, path_));
    return File(std::move(file.handle_), *this / name);
}

IoResult<File> Folder::create_new(std::string_view name) const {
    MARL_TRY(in_writing_to(*this / name, check_plain_name(name)));
    MARL_TRY(File file, shown(File::create_new(real_ / to_path(name)), real_, path_));
    return File(std::move(file.handle_), *this / name);
}

IoResult<> Folder::rename(std::string_view from, std::string_view to) const {
    const Path named = renaming(*this / from, *this / to);
    MARL_TRY(in_writing_to(named, check_plain_name(from)));
    MARL_TRY(in_writing_to(named, check_plain_name(to)));
    return shown(rename_file(real_ / to_path(from), real_ / to_path(to)), real_, path_);
}

IoResult<std::optional<Handle>> Folder::try_lock_itself() const {
    MARL_TRY(in_writing_to(path_, refuse_change_in(*this)));
    return std::optional(Handle());
}

IoResult<> Folder::remove(std::string_view name) const {
    MARL_TRY(in_writing_to(*this / name, check_plain_name(name)));
    return shown(remove_file(real_ / to_path(name)), real_, path_);
}

IoResult<> Folder::remove_empty_folder(std::string_view name) const {
    MARL_TRY(in_writing_to(*this / name, check_plain_name(name)));
    return shown(marl::remove_empty_folder(real_ / to_path(name)), real_, path_);
}

IoResult<bool> Folder::create_folder(std::string_view name) const {
    MARL_TRY(file_operation_point(FileChange::Kind::CreateFolder, *this / name));
    MARL_TRY(in_writing_to(*this / name, check_plain_name(name)));
    // A folder that stands is no change, as the make itself would say: the game's own are walked through so.
    if (auto refused = refuse_change_in(*this); !refused) {
        if (info(name)) return false;
        return in_writing_to<bool>(*this / name, std::unexpected(refused.error()));
    }
    if (CreateDirectoryW((real_ / to_path(name)).c_str(), nullptr)) return true;
    if (GetLastError() == ERROR_ALREADY_EXISTS) return false;
    return in_writing_to<bool>(*this / name, last_error());
}

IoResult<> Folder::flush() const { return shown(flush_folder(real_), real_, path_); }

IoResult<std::vector<std::string>> Folder::list() const {
    MARL_TRY(const std::vector<Path> entries, shown(list_folder(real_), real_, path_));
    std::vector<std::string> names;
    for (const Path& entry : entries) names.push_back(path_text(entry.filename()));
    std::ranges::sort(names);
    return names;
}

}  // namespace marl
