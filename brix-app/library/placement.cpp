#include "brix-app/library/placement.hpp"

#include <algorithm>

#include "marl-base/file.hpp"

namespace brix::app {
namespace {

std::string name_of(const Path& file) { return path_text(file.filename()); }

ApiResult<> refuse_strangers(const Path& mods, const InstallMarker& marker, std::span<const Path> files) {
    for (const Path& file : files) {
        const std::string name = name_of(file);
        if (marker.claims(name) || !link_info(mods / file.filename())) continue;
        return api_error(409, "pas-a-nous",
                         format("{} existe déjà dans ~mods et n'a pas été posé par l'app : rien n'est fait", name),
                         {name});
    }
    return {};
}

/// Tables of contents after their data, and the registry after the stages that it names.
void sort_copy_list(std::vector<Path>& files) {
    std::ranges::stable_sort(files, {}, [](const Path& file) {
        return std::pair(is_registry_file(name_of(file)), file.extension() == ".utoc");
    });
}

/// The number of bytes copied: none when the target is already up to date.
IoResult<uint64_t> copy_via_tmp(const Path& source, const Path& target) {
    MARL_TRY(const FileInfo wanted, file_info(source));
    const auto present = file_info(target);
    if (present && present->size == wanted.size && present->modified_ns >= wanted.modified_ns) return 0;

    const Path temporary = with_suffix(target, copy_suffix);
    auto copied = copy_contents(source, temporary);
    if (copied) copied = rename_file(temporary, target);
    if (!copied) std::ignore = remove_file(temporary);
    MARL_TRY(copied);
    return wanted.size;
}

ApiResult<uint64_t> copy_all(const Path& mods, std::span<const Path> files) {
    uint64_t total = 0;
    for (const Path& file : files) {
        const auto copied = copy_via_tmp(file, mods / file.filename());
        if (!copied) {
            const std::string& cause = copied.error().text();
            return api_error(500, "copie", format("copie de {} : {}", name_of(file), cause), {name_of(file), cause});
        }
        total += *copied;
    }
    return total;
}

}  // namespace

ApiResult<uint64_t> place_in_mods(const Path& mods, Delivery delivery) {
    const InstallMarker old = read_install_marker(mods).value_or(InstallMarker{.cree = !file_info(mods)});
    MARL_TRY(refuse_strangers(mods, old, delivery.files));
    if (const auto made = create_folders(mods); !made) return io_error_at(mods, made.error());

    InstallMarker under_way = old;
    for (const Path& file : delivery.files) {
        if (!old.claims(name_of(file))) under_way.fichiers.push_back(name_of(file));
    }
    MARL_TRY(write_install_marker(mods, under_way));

    sort_copy_list(delivery.files);
    MARL_TRY(const uint64_t copied, copy_all(mods, delivery.files));

    InstallMarker done{.cree = old.cree, .speciales = std::move(delivery.speciales), .build = delivery.build};
    for (const Path& file : delivery.files) done.fichiers.push_back(name_of(file));
    for (const std::string& name : old.fichiers) {
        // What cannot be deleted now stays claimed, or it would be taken for a stranger's for good.
        if (!done.claims(name) && !remove_claimed_file(mods, name)) done.fichiers.push_back(name);
    }
    MARL_TRY(write_install_marker(mods, done));
    return copied;
}

ApiFailure io_error_at(const Path& path, const IoError& error) {
    return api_error(500, "ecriture", format("{}: {}", path_text(path), error.text()), {path_text(path), error.text()});
}

}  // namespace brix::app
