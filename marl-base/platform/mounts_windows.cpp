#include <windows.h>

#include <winioctl.h>
// After the two above, whose types it takes.
#include <ddk/mountmgr.h>

#include <cwctype>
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
/// a Unix path, relative to the prefix's "dosdevices" folder where it does not start with "/".
std::optional<std::string> wine_drive_target(wchar_t letter) {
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

/// Where `unix_path` leads with the links of drives in the prefix resolved, each at most once: Wine names a path of a
/// drive through the drive's link, and a drive made for a folder of another drive may lead through that drive's link.
std::optional<std::string> without_drive_links(std::string unix_path, const std::string& drives_folder) {
    constexpr int max_links = 26;
    for (int link = 0; link < max_links; ++link) {
        const size_t after = drives_folder.size() + 2;
        if (!unix_path.starts_with(drives_folder) || unix_path.size() < after || unix_path[after - 1] != ':' ||
            (unix_path.size() > after && unix_path[after] != '/'))
            return unix_path;
        const auto target = wine_drive_target(wchar_t(unix_path[drives_folder.size()]));
        if (!target) return std::nullopt;
        const std::string root = target->starts_with('/') ? *target : drives_folder + *target;
        unix_path = path_text(Path(to_path(root + unix_path.substr(after)).lexically_normal().generic_wstring()));
    }
    return std::nullopt;
}

/// The Unix path that Wine gives for the final path `final`, the links of drives resolved.
std::optional<std::string> wine_unix_place(const Path& final) {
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
    return without_drive_links(std::move(unix_path), drives_folder);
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
    const DWORD drives = GetLogicalDrives();
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        if (!(drives & (DWORD{1} << (letter - L'A')))) continue;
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

std::optional<VolumePlace> MountTable::place_of(const Path& path) const {
    const auto unix_path = table_path(path);
    if (!unix_path) return std::nullopt;
    return place_by_points(*unix_path);
}

}  // namespace marl
