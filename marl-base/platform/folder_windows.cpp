#include <algorithm>

#include "marl-base/file.hpp"
#include "marl-base/platform/file_faults.hpp"
#include "marl-base/platform/folder.hpp"
#include "marl-base/platform/windows.hpp"

// The folder is held without leave to delete it, which Windows asks of whoever would move or rename it, and refuses
// for any folder above an open one: its path keeps leading to it, and the calls go by path.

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

uint64_t join(DWORD high, DWORD low) { return uint64_t{high} << 32 | low; }

}  // namespace

IoResult<Folder> Folder::open(const Path& path) {
    if (path.native().contains(L'\0')) return last_error(ERROR_INVALID_NAME);
    MARL_TRY(Handle handle, hold(path.empty() ? Path(L".") : path, 0));
    return Folder(std::move(handle), path);
}

IoResult<Folder> Folder::duplicate() const {
    HANDLE copy = nullptr;
    const HANDLE process = GetCurrentProcess();
    MARL_TRY(checked(DuplicateHandle(process, native(handle_), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)));
    return Folder(Handle(reinterpret_cast<intptr_t>(copy)), path_);
}

IoResult<Path> Folder::canonical() const {
    MARL_TRY(const std::wstring name, filled_text([&](wchar_t* text, DWORD size) {
                 return GetFinalPathNameByHandleW(native(handle_), text, size, VOLUME_NAME_DOS);
             }));
    // Without the verbatim prefix, under which neither "/" nor ".." would be understood.
    constexpr std::wstring_view verbatim_share = LR"(\\?\UNC\)";
    constexpr std::wstring_view verbatim = LR"(\\?\)";
    if (name.starts_with(verbatim_share)) return Path(LR"(\\)" + name.substr(verbatim_share.size()));
    return Path(name.substr(name.starts_with(verbatim) ? verbatim.size() : 0));
}

IoResult<std::array<uint64_t, 2>> Folder::identity() const {
    BY_HANDLE_FILE_INFORMATION info{};
    MARL_TRY(checked(GetFileInformationByHandle(native(handle_), &info)));
    return std::array<uint64_t, 2>{info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow)};
}

IoResult<FileInfo> Folder::info(std::string_view name, Links links) const {
    MARL_TRY(check_plain_name(name));
    return links == Links::Refuse ? link_info(*this / name) : file_info(*this / name);
}

IoResult<Folder> Folder::open_folder(std::string_view name, Links links) const {
    MARL_TRY(check_plain_name(name));
    const Path path = *this / name;
    MARL_TRY(Handle handle, hold(path, links == Links::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0));
    return Folder(std::move(handle), path);
}

IoResult<Folder> Folder::parent() const {
    const Path path = path_ / "..";
    MARL_TRY(Handle handle, hold(path, 0));
    return Folder(std::move(handle), path);
}

IoResult<File> Folder::open_plain(std::string_view name) const {
    MARL_TRY(check_plain_name(name));
    return File::open_plain(*this / name);
}

IoResult<File> Folder::create_new(std::string_view name) const {
    MARL_TRY(in_writing_to(*this / name, check_plain_name(name)));
    return File::create_new(*this / name);
}

IoResult<> Folder::rename(std::string_view from, std::string_view to) const {
    const Path named = renaming(*this / from, *this / to);
    MARL_TRY(in_writing_to(named, check_plain_name(from)));
    MARL_TRY(in_writing_to(named, check_plain_name(to)));
    return rename_file(*this / from, *this / to);
}

IoResult<> Folder::remove(std::string_view name) const {
    MARL_TRY(in_writing_to(*this / name, check_plain_name(name)));
    return remove_file(*this / name);
}

IoResult<> Folder::remove_empty_folder(std::string_view name) const {
    MARL_TRY(in_writing_to(*this / name, check_plain_name(name)));
    return marl::remove_empty_folder(*this / name);
}

IoResult<bool> Folder::create_folder(std::string_view name) const {
    MARL_TRY(file_operation_point());
    MARL_TRY(in_writing(check_plain_name(name)));
    if (CreateDirectoryW((*this / name).c_str(), nullptr)) return true;
    if (GetLastError() == ERROR_ALREADY_EXISTS) return false;
    return in_writing<bool>(last_error());
}

IoResult<> Folder::flush() const { return flush_folder(path_); }

IoResult<std::vector<std::string>> Folder::list() const {
    MARL_TRY(const std::vector<Path> entries, list_folder(path_.empty() ? Path(L".") : path_));
    std::vector<std::string> names;
    for (const Path& entry : entries) names.push_back(path_text(entry.filename()));
    std::ranges::sort(names);
    return names;
}

}  // namespace marl
