#include "marl-iostore/container_set.hpp"

#include <algorithm>
#include <chrono>
#include <future>

#include "marl-base/file.hpp"
#include "marl-base/quote.hpp"
#include "marl-base/text.hpp"

namespace marl::iostore {
namespace {

/// A container's data is flushed before its switch; handed to the disk by parts of this size as they come, most of it
/// is there by then, where the whole would have been left for the flush to write.
constexpr uint64_t flush_ahead_bytes = uint64_t{64} << 20;

/// Hands the bytes written to a file to the disk as they come, on a thread of its own: the system may make the caller
/// wait while it finds room for them on a busy disk, and the writer of a container waits for no one.
class FlushAhead {
public:
    explicit FlushAhead(const File& file) : file_(file) {}
    FlushAhead(const FlushAhead&) = delete;
    FlushAhead& operator=(const FlushAhead&) = delete;
    ~FlushAhead() { wait(); }

    void add(uint64_t bytes) {
        written_ += bytes;
        if (written_ - handed_ < flush_ahead_bytes) return;
        // While the disk is behind, the part waits to go with the next.
        if (handing_.valid() && handing_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        handing_ = std::async(std::launch::async, [&file = file_, from = handed_, length = written_ - handed_] {
            file.start_flush(from, length);
        });
        handed_ = written_;
    }

    void wait() {
        if (handing_.valid()) handing_.wait();
    }

private:
    const File& file_;
    uint64_t written_ = 0;
    uint64_t handed_ = 0;
    std::future<void> handing_;
};

std::string file_name(std::string_view name, std::string_view extension) { return format("{}.{}", name, extension); }

}  // namespace

Result<> check_container_name(std::string_view name) {
    const auto is_allowed = [](char c) { return is_alphanumeric(c) || c == '-' || c == '_'; };
    if (name.empty() || !std::ranges::all_of(name, is_allowed))
        return invalid("nom de conteneur", "{}", quoted_text(name));
    return {};
}

std::string container_temporary_name(std::string_view name, std::string_view extension) {
    return format(".{}.{}.tmp", name, extension);
}

std::vector<SetMember> container_set_members(std::string_view name) {
    std::vector<SetMember> members;
    for (const std::string_view extension : {"ucas", "pak", "utoc"})
        members.push_back({file_name(name, extension), container_temporary_name(name, extension)});
    return members;
}

std::vector<std::string> container_temporary_names(std::string_view name) {
    std::vector<std::string> names;
    for (const SetMember& member : container_set_members(name)) names.push_back(member.temporary);
    return names;
}

FileSet container_file_set(std::string_view name) {
    return {std::string(name), container_set_members(name), {file_name(name, "utoc")}};
}

Result<> write_container_files(SetReplacement& replacement, std::string_view name, std::string_view mount_point,
                               const FillContainer& fill) {
    MARL_TRY(check_container_name(name));
    // The switch removes the earlier data, and would wait while the system let go of what it holds of it in memory,
    // longer than the rest of the switch takes: that is done now, beside the writing.
    auto letting_go = std::async(std::launch::async, [earlier = replacement.open_current(file_name(name, "ucas"))] {
        if (earlier) earlier->drop_cached_pages();
    });
    MARL_TRY(File data, replacement.create(file_name(name, "ucas")));
    FlushAhead flush_ahead(data);
    ContainerWriter writer(name, mount_point, [&](ByteView bytes) -> Result<> {
        MARL_TRY(data.write(bytes));
        flush_ahead.add(bytes.size());
        return {};
    });
    MARL_TRY(fill(writer));
    MARL_TRY(const ContainerFiles files, std::move(writer).finish());
    flush_ahead.wait();
    MARL_TRY(data.flush_to_disk());
    MARL_TRY(replacement.write(file_name(name, "pak"), files.pak));
    MARL_TRY(replacement.write(file_name(name, "utoc"), files.utoc));
    return {};
}

Result<> write_container_set(const Path& folder, std::string_view name, std::string_view mount_point,
                             const FillContainer& fill) {
    return write_container_alone(folder, container_file_set(name), name, mount_point, fill);
}

Result<> write_container_set(const Folder& folder, std::string_view name, std::string_view mount_point,
                             const FillContainer& fill) {
    return write_container_alone(folder, container_file_set(name), name, mount_point, fill);
}

Result<> write_container_alone(const Path& folder, FileSet set, std::string_view name, std::string_view mount_point,
                               const FillContainer& fill) {
    MARL_TRY(check_container_name(name));
    MARL_TRY(const Folder held, in_writing_to(folder, Folder::open(folder)));
    return write_container_alone(held, std::move(set), name, mount_point, fill);
}

Result<> write_container_alone(const Folder& folder, FileSet set, std::string_view name, std::string_view mount_point,
                               const FillContainer& fill) {
    MARL_TRY(check_container_name(name));
    MARL_TRY(SetReplacement replacement, begin_replacement(folder, std::move(set)));
    MARL_TRY(write_container_files(replacement, name, mount_point, fill));
    return std::move(replacement).switch_set(SetReplacement::UnwrittenMembers::Remove);
}

}  // namespace marl::iostore
