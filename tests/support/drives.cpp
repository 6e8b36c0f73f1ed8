#include "tests/support/drives.hpp"

#include <tuple>

#ifdef _WIN32
#include <windows.h>

#include <winioctl.h>

#include <cstring>
#include <vector>

#include "marl-base/platform/filesystem.hpp"
#endif

namespace marl::test {

#ifdef _WIN32
namespace {

// Wine's mount manager makes and removes a drive of the prefix from a Unix path: the call that its configuration tool
// makes, at the mount manager's own number past Windows' own calls.
constexpr DWORD define_unix_drive = CTL_CODE(0x6D, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
struct UnixDrive {
    ULONG size = 0;
    ULONG type = 0;  ///< DRIVE_FIXED, or 0 to remove
    ULONG fs_type = 0;
    DWORD serial = 0;
    ULONGLONG unix_dev = 0;
    WCHAR letter = 0;
    USHORT mount_point_offset = 0;  ///< of the Unix path, after the record
    USHORT device_offset = 0;
    USHORT label_offset = 0;
};

using UnixNameCall = char*(__cdecl*)(const wchar_t*);

UnixNameCall wine_unix_name() {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const FARPROC entry = kernel ? GetProcAddress(kernel, "wine_get_unix_file_name") : nullptr;
    return reinterpret_cast<UnixNameCall>(reinterpret_cast<void*>(entry));
}

bool ask_wine(WCHAR letter, const char* unix_path) {
    const HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE) return false;
    const size_t length = unix_path ? std::strlen(unix_path) + 1 : 0;
    std::vector<char> request(sizeof(UnixDrive) + length);
    UnixDrive drive{.size = static_cast<ULONG>(request.size()),
                    .type = unix_path ? ULONG{DRIVE_FIXED} : 0,
                    .letter = letter,
                    .mount_point_offset = static_cast<USHORT>(unix_path ? sizeof(UnixDrive) : 0)};
    std::memcpy(request.data(), &drive, sizeof drive);
    if (unix_path) std::memcpy(request.data() + sizeof drive, unix_path, length);
    DWORD got = 0;
    const BOOL done = DeviceIoControl(manager, define_unix_drive, request.data(), static_cast<DWORD>(request.size()),
                                      nullptr, 0, &got, nullptr);
    CloseHandle(manager);
    return done;
}

bool define_drive(WCHAR letter, const Path& folder) {
    if (const auto unix_name = wine_unix_name()) {
        char* path = unix_name(folder.c_str());
        if (!path) return false;
        const bool done = ask_wine(letter, path);
        HeapFree(GetProcessHeap(), 0, path);
        return done;
    }
    const wchar_t device[] = {letter, L':', 0};
    return DefineDosDeviceW(0, device, folder.c_str());
}

void remove_drive(WCHAR letter) {
    if (wine_unix_name()) {
        std::ignore = ask_wine(letter, nullptr);
        return;
    }
    const wchar_t device[] = {letter, L':', 0};
    DefineDosDeviceW(DDD_REMOVE_DEFINITION, device, nullptr);
}

}  // namespace

std::optional<DriveLetter> DriveLetter::make(const Path& folder, std::string& why_not) {
    const auto target = file_info(folder);
    const DWORD taken = GetLogicalDrives();
    // From the end of the alphabet, where the system and the removable drives are not.
    for (WCHAR letter = L'Y'; letter >= L'D'; --letter) {
        if (taken & (DWORD{1} << (letter - L'A'))) continue;
        if (!target || !define_drive(letter, folder)) break;
        DriveLetter drive(Path(std::wstring{letter, L':', L'\\'}));
        // Another process may have taken the same letter meanwhile.
        if (const auto there = file_info(drive.root()); there && there->identity.back() == target->identity.back())
            return drive;
        why_not = "the drive letter leads elsewhere";
        drive.root_.clear();
        return std::nullopt;
    }
    why_not = "no drive letter can be made here";
    return std::nullopt;
}

DriveLetter::~DriveLetter() {
    if (!root_.empty()) remove_drive(root_.native()[0]);
}
#else
std::optional<DriveLetter> DriveLetter::make(const Path& folder, std::string& why_not) {
    std::ignore = folder;
    why_not = "no drive letters on this system";
    return std::nullopt;
}

DriveLetter::~DriveLetter() = default;
#endif

}  // namespace marl::test
