#include <algorithm>
#include <array>
#include <cwchar>

#include "marl-base/platform/folder.hpp"
#include "marl-base/platform/process.hpp"
#include "marl-base/platform/windows.hpp"

namespace marl {
namespace {

/// `word` as the child's start-up code will read it back: backslashes double only before a double quote.
std::wstring escaped_word(std::wstring_view word) {
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == word.npos) return std::wstring(word);
    std::wstring text = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'"') text.append(backslashes + 1, L'\\');
        backslashes = c == L'\\' ? backslashes + 1 : 0;
        text += c;
    }
    return text.append(backslashes, L'\\') + L'"';
}

std::wstring command_line(const Command& command) {
    std::wstring line = L'"' + Path(command.program).make_preferred().native() + L'"';
    for (const std::string& argument : command.arguments) line += L' ' + escaped_word(to_wide(argument));
    return line;
}

std::wstring environment_block(const Command& command) {
    std::vector<std::wstring> entries;
    wchar_t* ours = GetEnvironmentStringsW();
    for (const wchar_t* entry = ours; *entry; entry += std::wcslen(entry) + 1) entries.emplace_back(entry);
    FreeEnvironmentStringsW(ours);
    for (const auto& [name, value] : command.environment) {
        const std::wstring start = to_wide(name) + L'=';
        std::erase_if(entries,
                      [&](const auto& entry) { return !_wcsnicmp(entry.c_str(), start.c_str(), start.size()); });
        entries.push_back(start + to_wide(value));
    }
    std::wstring block;
    for (const std::wstring& entry : entries) block += entry + L'\0';
    return block + L'\0';
}

IoResult<Handle> inheritable(Handle handle) {
    MARL_TRY(checked(SetHandleInformation(native(handle), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)));
    return handle;
}

IoResult<Handle> null_device() {
    MARL_TRY(Handle device, owned(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, OPEN_EXISTING, 0, nullptr)));
    return inheritable(std::move(device));
}

/// Gives the writing end, to be closed once the child has its copy.
IoResult<Handle> pipe_to(Pipe& reader) {
    HANDLE reading = nullptr;
    HANDLE writing = nullptr;
    MARL_TRY(checked(CreatePipe(&reading, &writing, nullptr, 0)));
    reader = Pipe(*owned(reading));
    return inheritable(*owned(writing));
}

/// Starts the process suspended, with the three streams as the only handles that it inherits.
IoResult<PROCESS_INFORMATION> create_suspended(const Command& command, std::array<HANDLE, 3> streams) {
    std::wstring line = command_line(command);
    if (line.contains(L'\0')) return last_error(ERROR_INVALID_PARAMETER);

    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    Bytes attributes(size);
    STARTUPINFOEXW startup{
        .StartupInfo = {.cb = sizeof startup,
                        .dwFlags = STARTF_USESTDHANDLES,
                        .hStdInput = streams[0],
                        .hStdOutput = streams[1],
                        .hStdError = streams[2]},
        .lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data()),
    };
    MARL_TRY(checked(InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size)));

    constexpr DWORD flags =
        CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
    std::wstring variables = environment_block(command);
    PROCESS_INFORMATION started{};
    const auto create = [&] {
        return CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, variables.data(),
                              command.folder.empty() ? nullptr : command.folder.c_str(), &startup.StartupInfo,
                              &started);
    };
    bool created = UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                             streams.data(), sizeof streams, nullptr, nullptr) &&
                   create();
    // A process that died while the system was still setting it up is told as an internal error, and another start
    // of the same program succeeds: Wine on a busy machine fails about one start in a thousand so, when the memory
    // that it maps at a fixed place in each new process is taken.
    for (int again = 0; !created && GetLastError() == ERROR_INTERNAL_ERROR && again < 2; ++again) created = create();
    const auto outcome = checked(created);
    DeleteProcThreadAttributeList(startup.lpAttributeList);
    MARL_TRY(outcome);
    return started;
}

IoResult<std::optional<int>> exit_code_within(const Handle& process, DWORD timeout_ms) {
    const DWORD waited = WaitForSingleObject(native(process), timeout_ms);
    if (waited == WAIT_TIMEOUT) return std::nullopt;
    DWORD code = 0;
    MARL_TRY(checked(waited == WAIT_OBJECT_0 && GetExitCodeProcess(native(process), &code)));
    return static_cast<int>(code);
}

}  // namespace

size_t Pipe::read(std::span<uint8_t> into) {
    DWORD got = 0;
    // A write of no bytes also completes a read, and is not the end.
    while (got == 0 && ReadFile(native(handle_), into.data(), static_cast<DWORD>(into.size()), &got, nullptr)) {
    }
    return got;
}

IoResult<Process> Process::start(const Command& command, Mode mode) {
    Process process;
    MARL_TRY(const Handle input, null_device());
    MARL_TRY(const Handle output, mode != Mode::Detached ? pipe_to(process.output) : null_device());
    MARL_TRY(const Handle errors, mode != Mode::Detached ? pipe_to(process.errors) : null_device());
    MARL_TRY(process.job_, owned(CreateJobObjectW(nullptr, nullptr)));
    if (mode == Mode::Piped || mode == Mode::Attached) {
        // Closing the job, as the system does for a process that is killed, ends all that is in it.
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        MARL_TRY(checked(
            SetInformationJobObject(native(process.job_), JobObjectExtendedLimitInformation, &limits, sizeof limits)));
    }
    MARL_TRY(const auto started, create_suspended(command, {native(input), native(output), native(errors)}));
    process.id_ = started.dwProcessId;
    process.process_ = *owned(started.hProcess);
    const Handle thread = *owned(started.hThread);
    // It joins the job before its first instruction, so that nothing it starts can be outside.
    AssignProcessToJobObject(native(process.job_), started.hProcess);
    ResumeThread(native(thread));
    return process;
}

Path hand_folder_to_child(Command& command, const Folder& folder) {
    // Held, the folder and those above it keep their names.
    command.handed.push_back({&folder, path_text(folder.path())});
    return folder.path();
}

IoResult<int> Process::wait() {
    MARL_TRY(exit_code_, exit_code_within(process_, INFINITE));
    return *exit_code_;
}

IoResult<std::optional<int>> Process::try_wait() { return exit_code_within(process_, 0); }

void Process::kill_tree() const {
    TerminateJobObject(native(job_), 1);
    TerminateProcess(native(process_), 1);
}

}  // namespace marl
