#include <windows.h>

#include <winioctl.h>
// After the two above, whose types it takes.
#include <ddk/mountmgr.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <mutex>
#include <string>
#include <vector>

#include "marl-base/platform/filesystem.hpp"
#include "marl-base/platform/mounts.hpp"
#include "marl-base/platform/windows.hpp"

// A volume mounted at a folder is mounted whole, and the final path of a handle sees through a drive made with subst
// and through links: the identity of the folders on the way, the volume's own root among them, tells where such a path
// leads. Under Wine a drive is a link of the prefix to a Unix folder, which the final path does not see through: a
// drive made for a folder of another drive is a volume of its own, whose root has no parent. There the places are
// those of the Unix system below, whose mount table Wine lets a program read.

namespace marl {
namespace {

template <class Call>
Call wine_call(const char* name) {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const FARPROC entry = kernel ? GetProcAddress(kernel, name) : nullptr;
    return reinterpret_cast<Call>(reinterpret_cast<void*>(entry));
}

using UnixNameCall = char*(__cdecl*)(const wchar_t*);

/// Where the drive `letter`'s link in Wine's prefix leads, as Wine's mount manager tells it for the drive's unique id:
/// a Unix path, relative to the prefix's "dosdevices" folder where it does not start with "/". None for a drive that
/// it does not know, as a link made in the prefix from the Unix side while Wine runs.
std::optional<std::string> target_by_mount_manager(wchar_t letter) {
    const HANDLE manager = CreateFileW(MOUNTMGR_DOS_DEVICE_NAME, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE) return std::nullopt;
    MOUNTMGR_MOUNT_POINT query{};
    std::vector<char> answer(16 * 1024);
    DWORD got = 0;
    BOOL done = FALSE;
    // Too small a buffer gets the size that the whole answer takes.
    constexpr size_t max_answer = 16 * 1024 * 1024;
    for (;;) {
        done = DeviceIoControl(manager, IOCTL_MOUNTMGR_QUERY_POINTS, &query, sizeof query, answer.data(),
                               static_cast<DWORD>(answer.size()), &got, nullptr);
        if (done || GetLastError() != ERROR_MORE_DATA || got < sizeof(ULONG)) break;
        const ULONG wanted = reinterpret_cast<const MOUNTMGR_MOUNT_POINTS*>(answer.data())->Size;
        if (wanted <= answer.size() || wanted > max_answer) break;
        answer.resize(wanted);
    }
    CloseHandle(manager);
    if (!done || got < sizeof(MOUNTMGR_MOUNT_POINTS)) return std::nullopt;
    const auto* points = reinterpret_cast<const MOUNTMGR_MOUNT_POINTS*>(answer.data());
    const std::wstring name = std::wstring(LR"(\DosDevices\)") + wchar_t(std::towupper(letter)) + L':';
    const auto* first = &points->MountPoints[0];
    const size_t room = (got - (reinterpret_cast<const char*>(first) - answer.data())) / sizeof(MOUNTMGR_MOUNT_POINT);
    for (ULONG at = 0; at < points->NumberOfMountPoints && at < room; ++at) {
        const MOUNTMGR_MOUNT_POINT& point = first[at];
        if (point.SymbolicLinkNameOffset + size_t{point.SymbolicLinkNameLength} > got ||
            point.UniqueIdOffset + size_t{point.UniqueIdLength} > got)
            continue;
        const std::wstring_view link(reinterpret_cast<const wchar_t*>(answer.data() + point.SymbolicLinkNameOffset),
                                     point.SymbolicLinkNameLength / sizeof(wchar_t));
        if (link.size() != name.size() || !std::equal(link.begin(), link.end(), name.begin(), [](wchar_t a, wchar_t b) {
                return std::towupper(a) == std::towupper(b);
            }))
            continue;
        std::string target(answer.data() + point.UniqueIdOffset, point.UniqueIdLength);
        // The id is the link's text, which Wine ends with a zero.
        while (!target.empty() && target.back() == '\0') target.pop_back();
        if (target.empty()) return std::nullopt;
        return target;
    }
    return std::nullopt;
}

std::optional<std::string> wine_unix_place(const Path& final, int links);

/// The identity of the file or folder that `path` leads to, as the file layer tells it.
std::optional<std::array<uint64_t, 2>> identity_at(const std::wstring& path, HANDLE* kept = nullptr) {
    const HANDLE file = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool told = GetFileInformationByHandle(file, &info);
    if (kept && told) {
        *kept = file;
    } else {
        CloseHandle(file);
    }
    if (!told) return std::nullopt;
    return std::array<uint64_t, 2>{info.dwVolumeSerialNumber, uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

/// The name, in the folder held by `parent`, of the folder whose identity is `wanted`, through the Unix path
/// `parent_path` of that folder: the entries tell their file numbers, and the one that has it is opened to be sure.
std::optional<std::string> name_in(HANDLE parent, const std::string& parent_path,
                                   const std::array<uint64_t, 2>& wanted) {
    std::vector<char> entries(64 * 1024);
    for (auto kind = FileIdBothDirectoryRestartInfo;; kind = FileIdBothDirectoryInfo) {
        if (!GetFileInformationByHandleEx(parent, kind, entries.data(), static_cast<DWORD>(entries.size())))
            return std::nullopt;
        for (size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(entries.data() + at);
            const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            const bool candidate = (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                   uint64_t(entry->FileId.QuadPart) == wanted[1] && name != L"." && name != L"..";
            if (candidate) {
                const std::string path = (parent_path == "/" ? "" : parent_path) + "/" + from_wide(name);
                if (identity_at(LR"(\\?\unix)" + to_wide(path)) == wanted) return path;
            }
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
}

/// Where the drive `letter`'s link leads, found on the Unix side, for a drive that Wine's mount manager does not know:
/// Wine leaves a name that holds a "/" whole to the Unix side, which takes ".." after the link as the folder above the
/// link's target; that folder is placed as any other, and the target is the folder in it whose identity the drive's
/// root has.
std::optional<std::string> target_by_parent(wchar_t letter, const std::string& drives_folder, int links) {
    const auto root = identity_at(std::wstring{letter, L':', L'\\'});
    if (!root) return std::nullopt;
    const std::string link = drives_folder + char(std::towlower(letter)) + ':';
    HANDLE parent = INVALID_HANDLE_VALUE;
    const auto above = identity_at(LR"(\\?\unix)" + to_wide(link + "/.."), &parent);
    if (!above) return std::nullopt;
    std::optional<std::string> target;
    // The root of the Unix system is its own parent.
    if (*above == *root) {
        target = "/";
    } else if (const auto final = filled_text([&](wchar_t* text, DWORD size) {
                   return GetFinalPathNameByHandleW(parent, text, size, VOLUME_NAME_DOS);
               })) {
        constexpr std::wstring_view verbatim = LR"(\\?\)";
        const Path named(final->starts_with(verbatim) ? final->substr(verbatim.size()) : *final);
        if (const auto parent_path = wine_unix_place(named, links + 1); parent_path && parent_path->starts_with('/'))
            target = name_in(parent, *parent_path, *root);
    }
    CloseHandle(parent);
    return target;
}

/// Whether the drive `letter`'s root is the folder at the Unix path `target`, relative to `drives_folder` where it does
/// not start with "/".
bool leads_to(wchar_t letter, const std::string& target, const std::string& drives_folder) {
    const std::string path = target.starts_with('/') ? target : drives_folder + target;
    const auto root = identity_at(std::wstring{letter, L':', L'\\'});
    return root && identity_at(LR"(\\?\unix)" + to_wide(path)) == root;
}

/// The targets of the drives as last found, each taken again only once its drive's root is that folder no more.
std::mutex targets_lock;
std::array<std::string, 26> targets;

/// Where the drive `letter`'s link leads: by Wine's mount manager, where the folder that it tells is the drive's root,
/// or else on the Unix side. The mount manager tells the link as it learnt it, which may have been pointed elsewhere
/// from the Unix side since.
std::optional<std::string> wine_drive_target(wchar_t letter, const std::string& drives_folder, int links) {
    const auto at = size_t(std::towupper(letter) - L'A');
    if (at >= targets.size()) return std::nullopt;
    {
        const std::lock_guard lock(targets_lock);
        if (!targets[at].empty() && leads_to(letter, targets[at], drives_folder)) return targets[at];
    }
    auto target = target_by_mount_manager(letter);
    if (!target || !leads_to(letter, *target, drives_folder)) target = target_by_parent(letter, drives_folder, links);
    if (target) {
        const std::lock_guard lock(targets_lock);
        targets[at] = *target;
    }
    return target;
}

/// Where `unix_path` leads with the links of drives in the prefix resolved, each at most once: Wine names a path of a
/// drive through the drive's link, and a drive made for a folder of another drive may lead through that drive's link.
/// `links` counts those already resolved on the way here.
std::optional<std::string> without_drive_links(std::string unix_path, const std::string& drives_folder, int links) {
    constexpr int max_links = 26;
    for (; links < max_links; ++links) {
        const size_t after = drives_folder.size() + 2;
        if (!unix_path.starts_with(drives_folder) || unix_path.size() < after || unix_path[after - 1] != ':' ||
            (unix_path.size() > after && unix_path[after] != '/'))
            return unix_path;
        const auto target = wine_drive_target(wchar_t(unix_path[drives_folder.size()]), drives_folder, links);
        if (!target) return std::nullopt;
        const std::string root = target->starts_with('/') ? *target : drives_folder + *target;
        unix_path = path_text(Path(to_path(root + unix_path.substr(after)).lexically_normal().generic_wstring()));
    }
    return std::nullopt;
}

/// The Unix path that Wine gives for the final path `final`, the links of drives resolved.
std::optional<std::string> wine_unix_place(const Path& final, int links) {
    const auto unix_name = wine_call<UnixNameCall>("wine_get_unix_file_name");
    if (!unix_name) return std::nullopt;
    char* given = unix_name(final.c_str());
    if (!given) return std::nullopt;
    std::string unix_path = given;
    HeapFree(GetProcessHeap(), 0, given);
    const std::wstring& text = final.native();
    if (text.size() < 2 || text[1] != L':') return unix_path;
    // The prefix's folder of drive links, from the link that the path goes through.
    const std::string link = std::string("/dosdevices/") + char(std::towlower(text[0])) + ':';
    const size_t at = unix_path.find(link);
    if (at == std::string::npos) return unix_path;
    const std::string drives_folder = unix_path.substr(0, at) + "/dosdevices/";
    return without_drive_links(std::move(unix_path), drives_folder, links);
}

std::optional<std::string> wine_unix_place(const Path& final) { return wine_unix_place(final, 0); }

/// The drive letters of Wine's prefix: those that the system tells, and those of the links in the prefix's folder of
/// drives, which a program of the Unix side may have made while Wine runs, unknown to its mount manager.
std::vector<wchar_t> wine_drive_letters() {
    std::vector<wchar_t> letters;
    const DWORD drives = GetLogicalDrives();
    std::optional<std::string> drives_folder;
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        if (!(drives & (DWORD{1} << (letter - L'A')))) continue;
        letters.push_back(letter);
        if (drives_folder) continue;
        const auto unix_name = wine_call<UnixNameCall>("wine_get_unix_file_name");
        char* given = unix_name ? unix_name(std::wstring{letter, L':', L'\\'}.c_str()) : nullptr;
        if (!given) continue;
        const std::string root = given;
        HeapFree(GetProcessHeap(), 0, given);
        if (const size_t at = root.rfind("/dosdevices/"); at != std::string::npos)
            drives_folder = root.substr(0, at + std::string_view("/dosdevices/").size());
    }
    if (!drives_folder) return letters;
    // The folder of a pattern ends at its last backslash.
    std::wstring pattern = LR"(\\?\unix)" + to_wide(*drives_folder + "*");
    std::ranges::replace(pattern, L'/', L'\\');
    WIN32_FIND_DATAW found{};
    const HANDLE listing = FindFirstFileW(pattern.c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) return letters;
    do {
        const std::wstring_view name = found.cFileName;
        if (name.size() != 2 || name[1] != L':' || !std::iswalpha(name[0])) continue;
        const auto letter = wchar_t(std::towupper(name[0]));
        if (std::ranges::find(letters, letter) == letters.end()) letters.push_back(letter);
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
    std::ranges::sort(letters);
    return letters;
}

}  // namespace

std::optional<uint64_t> mount_id(const Path&) { return std::nullopt; }

std::optional<MountTable> MountTable::read() {
    if (!wine_call<UnixNameCall>("wine_get_unix_file_name")) return std::nullopt;
    const HANDLE file = CreateFileW(LR"(\\?\unix\proc\self\mountinfo)", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    // Its size is not in its metadata: read to the end.
    std::string text;
    char block[16384];
    DWORD got = 0;
    bool read_whole = false;
    while (ReadFile(file, block, sizeof block, &got, nullptr)) {
        if (got == 0) {
            read_whole = true;
            break;
        }
        text.append(block, got);
    }
    CloseHandle(file);
    if (!read_whole) return std::nullopt;
    return parse(text);
}

std::optional<Path> MountTable::table_path(const Path& path) {
    const auto final = canonical_path(path);
    if (!final) return std::nullopt;
    const auto unix_path = wine_unix_place(*final);
    if (!unix_path || !unix_path->starts_with('/')) return std::nullopt;
    return to_path(*unix_path).lexically_normal();
}

std::vector<Path> MountTable::native_paths(const Path& table_path) {
    std::vector<Path> paths;
    const auto names = [](const Path& path) {
        std::vector<Path> found;
        for (const Path& name : path.lexically_normal()) {
            if (!name.empty() && name != L"\\" && name != L"/") found.push_back(name);
        }
        return found;
    };
    const auto wanted = names(table_path);
    for (const wchar_t letter : wine_drive_letters()) {
        const Path root(std::wstring{letter, L':', L'\\'});
        const auto unix_root = wine_unix_place(root);
        if (!unix_root || !unix_root->starts_with('/')) continue;
        const auto root_names = names(to_path(*unix_root));
        if (root_names.size() > wanted.size() || !std::equal(root_names.begin(), root_names.end(), wanted.begin()))
            continue;
        Path path = root;
        for (size_t at = root_names.size(); at < wanted.size(); ++at) path /= wanted[at];
        paths.push_back(path);
    }
    return paths;
}

bool MountTable::is_same_file(const Path& native, const std::array<uint64_t, 2>& identity,
                              const VolumePlace& place) const {
    // The volume's serial is the one of the drive that names each path: the file's number on the Unix volume, with the
    // place on that volume that the path leads to, tells the file.
    const auto there = file_info(native);
    return there && there->identity[1] == identity[1] && place_of(native) == place;
}

std::optional<VolumePlace> MountTable::place_of(const Path& path) const {
    const auto unix_path = table_path(path);
    if (!unix_path) return std::nullopt;
    return place_by_points(*unix_path);
}

}  // namespace marl
