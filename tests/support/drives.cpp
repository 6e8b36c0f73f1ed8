/*
 * Gives a folder a second name as a drive letter on Windows, and takes the letter away when the
 * value dies. On Windows itself the drive is a DOS device definition; under Wine it is made by the
 * mount manager or as a link by a Unix program, and Wine's extra kernel32 exports tell the two
 * systems apart. Making a drive looks for a free letter from Y down to D, defines it, and waits
 * until Wine names the folder by it. The destructor undoes the drive in the way it was made. On
 * other systems no drive is made, and the makers say why.
 */
#include "tests/support/drives.hpp"

#include <tuple>

#ifdef _WIN32
#include <windows.h>

#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <vector>

#include "marl-base/platform/filesystem.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/unix_side.hpp"
#endif

namespace marl::test {

#ifdef _WIN32
namespace {

// Wine's mount manager makes and removes a drive of the prefix from a Unix path: the call that its configuration tool
// makes, at the mount manager's own number past Windows' own calls.
constexpr DWORD define_unix_drive = CTL_CODE(0x6D, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
// The mount manager reads this record byte for byte, so the order and sizes of the fields are part
// of the call. Offsets count bytes from the start of the record, and 0 means that the text is
// absent.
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
using DosNameCall = wchar_t*(__cdecl*)(const char*);

// Gives null where kernel32 has no such export, as on Windows itself, so callers test the pointer
// before they call it.
template <class Call>
Call wine_call(const char* name) {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const FARPROC entry = kernel ? GetProcAddress(kernel, name) : nullptr;
    return reinterpret_cast<Call>(reinterpret_cast<void*>(entry));
}

// Also serves as the test for Wine throughout: a null result means that the program runs on
// Windows itself.
UnixNameCall wine_unix_name() { return wine_call<UnixNameCall>("wine_get_unix_file_name"); }

}  // namespace

std::optional<std::string> unix_name_of(const Path& path) {
    const auto unix_name = wine_unix_name();
    char* given = unix_name ? unix_name(path.c_str()) : nullptr;
    if (!given) return std::nullopt;
    std::string name = given;
    // Wine allocates the name on the process heap and leaves it to the caller to free, hence the
    // copy made first.
    HeapFree(GetProcessHeap(), 0, given);
    return name;
}

std::optional<Path> dos_name_of(const std::string& unix_path) {
    const auto dos_name = wine_call<DosNameCall>("wine_get_dos_file_name");
    wchar_t* name = dos_name ? dos_name(unix_path.c_str()) : nullptr;
    if (!name) return std::nullopt;
    Path path(name);
    HeapFree(GetProcessHeap(), 0, name);
    return path;
}

// True means only that the program was started: nothing here waits for it or reads its exit code,
// so callers poll for its effect.
bool start_unix_program(const char* program, const std::vector<std::string>& arguments) {
    const auto dos_name = wine_call<DosNameCall>("wine_get_dos_file_name");
    wchar_t* name = dos_name ? dos_name(program) : nullptr;
    if (!name) return false;
    std::wstring line = L"\"" + std::wstring(name) + L"\"";
    HeapFree(GetProcessHeap(), 0, name);
    for (const std::string& argument : arguments) line += L" \"" + to_path(argument).native() + L"\"";
    STARTUPINFOW start{.cb = sizeof(STARTUPINFOW)};
    PROCESS_INFORMATION process{};
    // With no application name given, the quoted first word of the line names the program. The
    // line must be writable, as CreateProcessW may change it in place.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process))
        return false;
    // Closing the handles does not end the program, which runs on by itself.
    for (const HANDLE handle : {process.hThread, process.hProcess}) {
        if (handle) CloseHandle(handle);
    }
    return true;
}

namespace {

// Defines the drive, or removes it when `unix_path` is null: the type and the path's offset are
// then both 0.
bool ask_wine(WCHAR letter, const char* unix_path) {
    const HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE) return false;
    const size_t length = unix_path ? std::strlen(unix_path) + 1 : 0;
    // The path follows the record with its final zero. The record takes 32 bytes, so "/tmp/a"
    // gives a request of 39 bytes with the path at offset 32.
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
    if (wine_unix_name()) {
        const auto path = unix_name_of(folder);
        return path && ask_wine(letter, path->c_str());
    }
    // The device name is the letter and a colon, without the backslash that a drive's root has.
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

/// Whether Wine names `folder` by the drive `letter`, or by another once `named` is false: it reads its drives again
/// each second or so, and names a file by the deepest that holds it.
bool wait_for_naming(const Path& folder, WCHAR letter, bool named) {
    // Windows itself has no naming to wait for.
    if (!wine_unix_name()) return true;
    return eventually(
        [&] {
            const auto name = canonical_path(folder);
            // A folder gone since is named by no drive.
            if (!name) return !named;
            // With letter Y, a canonical name "Y:\" ends the wait when `named` is true, and
            // "Z:\tmp\a" ends it when `named` is false.
            return (name->native().size() > 1 && std::towupper(name->native()[0]) == letter) == named;
        },
        unix_side_limit_s);
}

/// The prefix's folder of drive links, from the Unix name of a drive's root ".../dosdevices/c:/".
std::optional<std::string> drives_folder() {
    // Any drive that has a Unix name will do, since the links share one folder:
    // "/home/u/.wine/dosdevices/c:/" gives "/home/u/.wine/dosdevices/".
    for (WCHAR letter = L'C'; letter <= L'Z'; ++letter) {
        const auto root = unix_name_of(Path(std::wstring{letter, L':', L'\\'}));
        if (!root) continue;
        const size_t at = root->rfind("/dosdevices/");
        if (at != std::string::npos) return root->substr(0, at + std::strlen("/dosdevices/"));
    }
    return std::nullopt;
}

/// Whether no drive stands at `letter`. Under Wine, whether no link of the prefix stands there, which a program of the
/// Unix side may have made unknown to the system, and which may lead nowhere; the mount manager tells a drive that it
/// took away as taken still.
bool is_free(WCHAR letter) {
    const auto links = wine_unix_name() ? drives_folder() : std::nullopt;
    // The mask has one bit for each letter, from bit 0 for A, so Y is bit 24.
    if (!links) return !(GetLogicalDrives() & (DWORD{1} << (letter - L'A')));
    std::wstring pattern = to_path(R"(\\?\unix)" + *links + "*").native();
    std::ranges::replace(pattern, L'/', L'\\');
    WIN32_FIND_DATAW found{};
    const HANDLE listing = FindFirstFileW(pattern.c_str(), &found);
    // A folder of links that cannot be listed counts the letter as taken, so that no link is made
    // blindly.
    if (listing == INVALID_HANDLE_VALUE) return false;
    // The links have lower-case names, and the whole name is compared, so an entry "y::" does not
    // make Y taken.
    const std::wstring name{wchar_t(std::towlower(letter)), L':'};
    bool free = true;
    do {
        free = free && found.cFileName != name;
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
    return free;
}

}  // namespace

std::optional<DriveLetter> DriveLetter::make(const Path& folder, std::string& why_not) {
    const auto target = file_info(folder);
    // From the end of the alphabet, where the system and the removable drives are not.
    for (WCHAR letter = L'Y'; letter >= L'D'; --letter) {
        if (!is_free(letter)) continue;
        // A missing folder or a refused definition would fare no better at the next letter, so the
        // search ends here.
        if (!target || !define_drive(letter, folder)) break;
        // From here the value owns the drive, and an early return removes it through the
        // destructor. A successful return moves the value out, which leaves this one with an empty
        // root and nothing to undo.
        DriveLetter drive(Path(std::wstring{letter, L':', L'\\'}), folder);
        // Another process may have taken the same letter meanwhile.
        if (const auto there = file_info(drive.root()); there && there->identity.back() == target->identity.back()) {
            if (wait_for_naming(folder, letter, true)) return drive;
            why_not = "Wine names the folder by another drive";
            return std::nullopt;
        }
        why_not = "the drive letter leads elsewhere";
        // The letter leads to something else, so the emptied root makes the destructor leave it
        // alone.
        drive.root_.clear();
        return std::nullopt;
    }
    why_not = "no drive letter can be made here";
    return std::nullopt;
}

std::optional<DriveLetter> DriveLetter::make_unknown_to_wine(const Path& folder, std::string& why_not) {
    if (!wine_unix_name()) {
        why_not = "a drive is a link of Wine's prefix only under Wine";
        return std::nullopt;
    }
    const auto folder_name = unix_name_of(folder);
    const auto links = drives_folder();
    if (!folder_name || !links) {
        why_not = "Wine tells no Unix name of the folder or of its drives";
        return std::nullopt;
    }
    for (WCHAR letter = L'Y'; letter >= L'D'; --letter) {
        if (!is_free(letter)) continue;
        const std::string link = *links + char(std::towlower(letter)) + ':';
        const Path link_path = to_path(R"(\\?\unix)" + link);
        if (!start_unix_program("/bin/ln", {"-s", *folder_name, link})) break;
        // A failed `ln` shows only as a link that never appears; the next letter is then tried.
        // The link is looked up by its Unix path, not through the drive, which Wine may not see
        // yet.
        if (!eventually([&] { return link_info(link_path).has_value(); }, unix_side_limit_s)) continue;
        // The link's path, given as third argument, makes the destructor remove the link instead
        // of asking the mount manager.
        DriveLetter drive(Path(std::wstring{letter, L':', L'\\'}), folder, link);
        if (wait_for_naming(folder, letter, true)) return drive;
        why_not = "Wine names the folder by another drive";
        return std::nullopt;
    }
    why_not = "no link of a drive can be made in Wine's prefix by a program of the Unix side";
    return std::nullopt;
}

bool DriveLetter::lead_from_unix_side(const Path& folder) {
    const auto folder_name = unix_name_of(folder);
    const auto links = drives_folder();
    if (root_.empty() || !folder_name || !links) return false;
    const WCHAR letter = root_.native()[0];
    const std::string link = *links + char(std::towlower(letter)) + ':';
    const auto identity = file_info(folder);
    // Without -n, `ln` would follow the old link and make the new one inside the folder it leads
    // to; -f lets it replace the old one.
    if (!identity || !start_unix_program("/bin/ln", {"-sfn", *folder_name, link})) return false;
    if (!eventually(
            [&] {
                const auto there = file_info(root_);
                return there && there->identity.back() == identity->identity.back();
            },
            unix_side_limit_s))
        return false;
    // Changed only once the drive is seen to lead there, as the destructor waits on the naming of
    // this folder.
    folder_ = folder;
    return wait_for_naming(folder, letter, true);
}

DriveLetter::~DriveLetter() {
    // An empty root marks a value that was moved from or that gave its letter up.
    if (root_.empty()) return;
    const WCHAR letter = root_.native()[0];
    if (unix_link_.empty()) {
        remove_drive(letter);
    } else {
        const Path link_path = to_path(R"(\\?\unix)" + unix_link_);
        if (start_unix_program("/bin/rm", {"-f", unix_link_}))
            std::ignore = eventually([&] { return !link_info(link_path).has_value(); }, unix_side_limit_s);
    }
    // So that what follows names the folder as before.
    std::ignore = wait_for_naming(folder_, letter, false);
}
#else
std::optional<DriveLetter> DriveLetter::make(const Path& folder, std::string& why_not) {
    std::ignore = folder;
    why_not = "no drive letters on this system";
    return std::nullopt;
}

std::optional<DriveLetter> DriveLetter::make_unknown_to_wine(const Path& folder, std::string& why_not) {
    std::ignore = folder;
    why_not = "no drive letters on this system";
    return std::nullopt;
}

bool DriveLetter::lead_from_unix_side(const Path& folder) {
    std::ignore = folder;
    return false;
}

DriveLetter::~DriveLetter() = default;
#endif

}  // namespace marl::test
