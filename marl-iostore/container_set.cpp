#include "marl-iostore/container_set.hpp"

#include <algorithm>

#include "marl-base/file.hpp"
#include "marl-base/quote.hpp"
#include "marl-base/text.hpp"

namespace marl::iostore {
namespace {

/// A file under its temporary name, which is removed unless the file was moved into place.
class PendingFile {
public:
    PendingFile(const Path& folder, std::string_view name, std::string_view extension)
        : target_(folder / to_path(format("{}.{}", name, extension))),
          temporary_(folder / to_path(format(".{}.{}.tmp", name, extension))) {}
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() { std::ignore = remove_file_if_present(temporary_); }

    /// Whatever an interrupted run, or anybody, left at the temporary name is replaced and never written through.
    [[nodiscard]] IoResult<File> create() const { return create_temporary_file(temporary_); }

    [[nodiscard]] IoResult<> write(ByteView bytes) const {
        MARL_TRY(File file, create());
        MARL_TRY(file.write(bytes));
        return file.flush_to_disk();
    }

    [[nodiscard]] IoResult<> remove_target() const { return remove_file_if_present(target_); }
    [[nodiscard]] IoResult<> move_into_place() const { return rename_file(temporary_, target_); }

private:
    Path target_;
    Path temporary_;
};

Result<ContainerFiles> write_data(const PendingFile& ucas, std::string_view name, std::string_view mount_point,
                                  const FillContainer& fill) {
    MARL_TRY(File file, ucas.create());
    ContainerWriter writer(name, mount_point, [&](ByteView bytes) -> Result<> { return file.write(bytes); });
    MARL_TRY(fill(writer));
    MARL_TRY(ContainerFiles files, std::move(writer).finish());
    MARL_TRY(file.flush_to_disk());
    return files;
}

}  // namespace

Result<> check_container_name(std::string_view name) {
    const auto is_allowed = [](char c) { return is_alphanumeric(c) || c == '-' || c == '_'; };
    if (name.empty() || !std::ranges::all_of(name, is_allowed))
        return invalid("nom de conteneur", "{}", quoted_text(name));
    return {};
}

Result<> write_container_set(const Path& folder, std::string_view name, std::string_view mount_point,
                             const FillContainer& fill) {
    MARL_TRY(check_container_name(name));
    const PendingFile ucas(folder, name, "ucas");
    const PendingFile pak(folder, name, "pak");
    const PendingFile utoc(folder, name, "utoc");
    MARL_TRY(const ContainerFiles files, write_data(ucas, name, mount_point, fill));
    MARL_TRY(pak.write(files.pak));
    MARL_TRY(utoc.write(files.utoc));

    MARL_TRY(utoc.remove_target());
    for (const PendingFile* file : {&ucas, &pak, &utoc}) MARL_TRY(file->move_into_place());
    return {};
}

}  // namespace marl::iostore
