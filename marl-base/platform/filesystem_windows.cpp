#include <algorithm>
#include <cstring>

#include "marl-base/own_errors.hpp"
#include "marl-base/platform/file_faults.hpp"
#include "marl-base/platform/filesystem.hpp"
#include "marl-base/platform/game_guard.hpp"
#include "marl-base/platform/windows.hpp"

namespace marl {
namespace {

constexpr size_t largest_transfer = 1 << 30;

/// A NUL would cut the name short and make it another file's.
IoResult<const wchar_t*> c_path(const Path& path) {
    if (path.native().contains(L'\0')) return last_error(ERROR_INVALID_NAME);
    return path.c_str();
}

IoResult<Handle> open_handle(const Path& path, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    MARL_TRY(const wchar_t* name, c_path(path));
    constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return owned(CreateFileW(name, access, share_all, nullptr, disposition, flags, nullptr));
}

/// Opens a file to read or write its bytes. A pipe or a device, such as a name of CON or NUL, would hold each read
/// until somebody else comes: it is refused.
IoResult<Handle> open_file_handle(const Path& path, DWORD access, DWORD disposition,
                                  DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    MARL_TRY(Handle handle, open_handle(path, access, disposition, flags));
    if (GetFileType(native(handle)) != FILE_TYPE_DISK) {
        return std::unexpected(not_a_plain_file_error());
    }
    return handle;
}

/// Opens a file or a folder only to ask about it.
IoResult<Handle> open_for_questions(const Path& path, DWORD flags = 0) {
    return open_handle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags);
}

uint64_t join(DWORD high, DWORD low) { return uint64_t{high} << 32 | low; }

/// Symbolic links and junctions; not the other reparse points, such as the files of a cloud folder.
bool is_link(const Handle& handle) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    return GetFileInformationByHandleEx(native(handle), FileAttributeTagInfo, &info, sizeof info) &&
           (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(info.ReparseTag);
}

IoResult<FileInfo> info_at(const Path& path, DWORD flags) {
    constexpr int64_t ticks_from_1601_to_1970 = 116'444'736'000'000'000;
    constexpr int64_t largest_ticks = INT64_MAX / 100;
    MARL_TRY(const Handle handle, open_for_questions(path, flags));
    BY_HANDLE_FILE_INFORMATION info{};
    MARL_TRY(checked(GetFileInformationByHandle(native(handle), &info)));
    const auto ticks = static_cast<int64_t>(
        join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime) - ticks_from_1601_to_1970);
    return FileInfo{
        .kind = (flags & FILE_FLAG_OPEN_REPARSE_POINT) && is_link(handle) ? FileKind::Link
                : info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY        ? FileKind::Folder
                                                                          : FileKind::File,
        .size = join(info.nFileSizeHigh, info.nFileSizeLow),
        .modified_ns = std::clamp(ticks, -largest_ticks, largest_ticks) * 100,
        .identity = {info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow)},
        .names = info.nNumberOfLinks,
    };
}

/// MoveFileExW refuses to replace a file that anybody has open, however they share it. This form of renaming leaves
/// them the old file; only NTFS has it.
bool replace_open_file(const Path& from, const Path& to) {
    constexpr auto rename_with_flags = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);  // FileRenameInfoEx
    constexpr DWORD flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    if (link_info(to).value_or(FileInfo()).kind != FileKind::File) return false;
    const auto source = open_handle(from, DELETE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    const auto name =
        filled_text([&](wchar_t* text, DWORD size) { return GetFullPathNameW(to.c_str(), size, text, nullptr); });
    if (!source || !name) return false;

    const size_t name_bytes = name->size() * sizeof(wchar_t);
    const FILE_RENAME_INFO head{.Flags = flags, .FileNameLength = static_cast<DWORD>(name_bytes)};
    Bytes request(sizeof head + name_bytes);
    std::memcpy(request.data(), &head, sizeof head);
    std::memcpy(&request[offsetof(FILE_RENAME_INFO, FileName)], name->data(), name_bytes);
    return SetFileInformationByHandle(native(*source), rename_with_flags, request.data(),
                                      static_cast<DWORD>(request.size()));
}

/// An exclusive lock on the byte at `offset`, which a file need not reach.
IoResult<bool> try_lock_byte(HANDLE file, uint64_t offset) {
    OVERLAPPED start{};
    start.Offset = static_cast<DWORD>(offset);
    start.OffsetHigh = static_cast<DWORD>(offset >> 32);
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) return true;
    if (GetLastError() == ERROR_LOCK_VIOLATION) return false;
    return last_error();
}

}  // namespace

void close_handle(intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

IoResult<File> File::open(const Path& path) {
    MARL_TRY(Handle handle, naming(path, open_file_handle(path, GENERIC_READ, OPEN_EXISTING)));
    return File(std::move(handle), path);
}

IoResult<File> File::open_plain(const Path& path) {
    return naming(path, [&]() -> IoResult<File> {
        // The name itself is opened, a link included, and refused when it is one. Another reparse point, such as a file
        // of a cloud folder, is a file: it is opened again through its filter, and must be the same file.
        MARL_TRY(Handle handle, open_file_handle(path, GENERIC_READ, OPEN_EXISTING,
                                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
        FILE_ATTRIBUTE_TAG_INFO info{};
        MARL_TRY(checked(GetFileInformationByHandleEx(native(handle), FileAttributeTagInfo, &info, sizeof info)));
        if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return last_error(ERROR_DIRECTORY);
        if (!(info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return File(std::move(handle), path);
        if (IsReparseTagNameSurrogate(info.ReparseTag)) {
            return std::unexpected(not_a_plain_file_error());
        }
        const File named(std::move(handle), path);
        MARL_TRY(File file, open(path));
        MARL_TRY(const auto named_identity, named.identity());
        MARL_TRY(const auto opened_identity, file.identity());
        if (opened_identity != named_identity) return last_error(ERROR_FILE_INVALID);
        return file;
    }());
}

IoResult<File> File::create(const Path& path) {
    MARL_TRY(file_operation_point(FileChange::Kind::Create, path));
    MARL_TRY(in_writing_to(path, refuse_change_at(path)));
    MARL_TRY(Handle handle, in_writing_to(path, open_file_handle(path, GENERIC_WRITE, CREATE_ALWAYS)));
    return File(std::move(handle), path);
}

IoResult<File> File::append(const Path& path) {
    MARL_TRY(file_operation_point(FileChange::Kind::Create, path));
    MARL_TRY(in_writing_to(path, refuse_change_at(path)));
    // A link is opened itself, rather than what it leads to, and then refused.
    MARL_TRY(Handle handle,
             in_writing_to(path, open_file_handle(path, GENERIC_READ | (FILE_GENERIC_WRITE & ~FILE_WRITE_DATA),
                                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT)));
    BY_HANDLE_FILE_INFORMATION info{};
    MARL_TRY(in_writing_to(path, checked(GetFileInformationByHandle(native(handle), &info))));
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
        return in_writing_to<File>(path, last_error(ERROR_CANT_ACCESS_FILE));
    }
    if (info.nNumberOfLinks > 1) return in_writing_to<File>(path, last_error(ERROR_TOO_MANY_LINKS));
    return File(std::move(handle), path);
}

IoResult<File> File::create_new(const Path& path) {
    MARL_TRY(file_operation_point(FileChange::Kind::Create, path));
    MARL_TRY(in_writing_to(path, refuse_change_at(path)));
    // The link itself is what exists at the name, so CREATE_NEW fails on it rather than creating what it leads to.
    MARL_TRY(Handle handle, in_writing_to(path, open_handle(path, GENERIC_WRITE | FILE_READ_ATTRIBUTES, CREATE_NEW,
                                                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT)));
    FILE_ATTRIBUTE_TAG_INFO info{};
    MARL_TRY(checked(GetFileInformationByHandleEx(native(handle), FileAttributeTagInfo, &info, sizeof info)));
    if (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return in_writing_to<File>(path, last_error(ERROR_FILE_EXISTS));
    }
    return File(std::move(handle), path);
}

IoResult<uint64_t> File::size() const {
    LARGE_INTEGER size{};
    MARL_TRY(naming(path_, checked(GetFileSizeEx(native(handle_), &size))));
    return static_cast<uint64_t>(size.QuadPart);
}

IoResult<std::array<uint64_t, 2>> File::identity() const {
    BY_HANDLE_FILE_INFORMATION info{};
    MARL_TRY(checked(GetFileInformationByHandle(native(handle_), &info)));
    return std::array<uint64_t, 2>{info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow)};
}

IoResult<uint64_t> File::names() const {
    BY_HANDLE_FILE_INFORMATION info{};
    MARL_TRY(checked(GetFileInformationByHandle(native(handle_), &info)));
    return uint64_t{info.nNumberOfLinks};
}

IoResult<size_t> File::read_at(uint64_t offset, std::span<uint8_t> into) const {
    size_t done = 0;
    while (done < into.size()) {
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(offset + done);
        position.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        const auto size = static_cast<DWORD>(std::min(into.size() - done, largest_transfer));
        DWORD got = 0;
        if (!ReadFile(native(handle_), &into[done], size, &got, &position) && GetLastError() != ERROR_HANDLE_EOF) {
            return naming<size_t>(path_, last_error());
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

IoResult<> File::write(ByteView bytes) {
    MARL_TRY(file_operation_point(FileChange::Kind::Write, path_));
    while (!bytes.empty()) {
        const auto size = static_cast<DWORD>(std::min(bytes.size(), largest_transfer));
        DWORD written = 0;
        MARL_TRY(in_writing_to(path_, checked(WriteFile(native(handle_), bytes.data(), size, &written, nullptr))));
        bytes = bytes.subspan(written);
    }
    return {};
}

IoResult<> File::flush_to_disk() {
    MARL_TRY(file_operation_point(FileChange::Kind::Flush, path_));
    return in_writing_to(path_, checked(FlushFileBuffers(native(handle_))));
}

// The system's lazy writer already writes a file's dirty pages out within seconds of their writing.
void File::start_flush(uint64_t /*offset*/, uint64_t /*length*/) const {}

void File::drop_cached_pages() const {}

IoResult<bool> File::try_lock() { return try_lock_byte(native(handle_), 0); }

IoResult<bool> File::try_lock_past_end() {
    // Far past any size that a file reaches, and below the largest offset that the system takes.
    constexpr uint64_t past_any_end = uint64_t{1} << 62;
    return try_lock_byte(native(handle_), past_any_end);
}

IoResult<FileInfo> file_info(const Path& path) { return naming(path, info_at(path, 0)); }
IoResult<FileInfo> link_info(const Path& path) { return naming(path, info_at(path, FILE_FLAG_OPEN_REPARSE_POINT)); }

IoResult<Path> canonical_path(const Path& path) {
    auto handle = open_for_questions(path);
    if (!handle) return naming<Path>(path, std::unexpected(handle.error()));
    MARL_TRY(const std::wstring name, filled_text([&](wchar_t* text, DWORD size) {
                 return GetFinalPathNameByHandleW(native(*handle), text, size, VOLUME_NAME_DOS);
             }));
    // Without the verbatim prefix, under which neither "/" nor ".." would be understood.
    constexpr std::wstring_view verbatim_share = LR"(\\?\UNC\)";
    constexpr std::wstring_view verbatim = LR"(\\?\)";
    if (name.starts_with(verbatim_share)) return LR"(\\)" + name.substr(verbatim_share.size());
    return name.substr(name.starts_with(verbatim) ? verbatim.size() : 0);
}

IoResult<> rename_file(const Path& from, const Path& to) {
    MARL_TRY(file_operation_point(FileChange::Kind::Rename, from, to));
    MARL_TRY(in_writing_to(renaming(from, to), refuse_change_at(from)));
    MARL_TRY(in_writing_to(renaming(from, to), refuse_change_at(to)));
    // A virus scanner that is looking at either file holds the move back for a moment.
    constexpr int attempts = 10;
    constexpr DWORD pause_ms = 20;
    MARL_TRY(const wchar_t* old_name, c_path(from));
    MARL_TRY(const wchar_t* new_name, c_path(to));
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(old_name, new_name, MOVEFILE_REPLACE_EXISTING)) return {};
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED && replace_open_file(from, to)) return {};
        if (attempt == attempts || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) {
            return in_writing_to<void>(renaming(from, to), last_error(error));
        }
        Sleep(pause_ms);
    }
}

IoResult<> remove_file(const Path& path) {
    MARL_TRY(file_operation_point(FileChange::Kind::Remove, path));
    MARL_TRY(in_writing_to(path, refuse_change_at(path)));
    MARL_TRY(const wchar_t* name, c_path(path));
    const auto info = link_info(path);
    if (info && info->kind == FileKind::Link && RemoveDirectoryW(name)) return {};
    return in_writing_to(path, checked(DeleteFileW(name)));
}

IoResult<> flush_folder(const Path& folder) {
    // NTFS keeps names in its own log, and an ordinary process has no call that flushes a folder.
    return file_operation_point(FileChange::Kind::FlushFolder, folder);
}

IoResult<> remove_empty_folder(const Path& path) {
    MARL_TRY(file_operation_point(FileChange::Kind::RemoveFolder, path));
    MARL_TRY(in_writing_to(path, refuse_change_at(path)));
    MARL_TRY(const wchar_t* name, c_path(path));
    return in_writing_to(path, checked(RemoveDirectoryW(name)));
}

IoResult<> make_executable(const Path& /*path*/) { return {}; }

}  // namespace marl
