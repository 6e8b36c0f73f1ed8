#include "brix-app/library/placement.hpp"

#include <algorithm>

#include "brix-app/library/mods_set.hpp"
#include "marl-base/cursor.hpp"
#include "marl-base/file.hpp"
#include "marl-base/fnv.hpp"
#include "marl-base/own_errors.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/check.hpp"
#include "marl-iostore/pak.hpp"

namespace brix::app {
namespace {

std::string name_of(const Path& file) { return path_text(file.filename()); }

LibraryResult<> refuse_strangers(const Folder& mods, const InstallMarker& marker, std::span<const Path> files) {
    for (const Path& file : files) {
        const std::string name = name_of(file);
        if (marker.claims(name) || !mods.info(name)) continue;
        // What an uninstall could not tell ours is claimed as the install begins when it is a copy of what the library
        // holds (`claim_library_copies`). The rest may be ours or another's, which only the user can tell.
        if (std::ranges::count(marker.inconnus, name) > 0) {
            return library_conflict("peut-etre-a-nous",
                                    format("{} existe déjà dans ~mods, et rien ne montre plus que l'app l'a posé : "
                                           "retire-le de ~mods s'il n'est à personne d'autre, puis installe ; rien "
                                           "n'est fait",
                                           name),
                                    {name});
        }
        return library_conflict(
            "pas-a-nous", format("{} existe déjà dans ~mods et n'a pas été posé par l'app : rien n'est fait", name),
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

/// A container's three files, in the order of `container_extensions`.
using ContainerSet = std::array<Path, 3>;

/// Stages in their order, then the registry that names them.
std::vector<ContainerSet> group_containers(std::span<const Path> files) {
    std::vector<ContainerSet> sets;
    for (size_t first = 0; first + container_extensions.size() <= files.size(); first += 3) {
        sets.push_back({files[first], files[first + 1], files[first + 2]});
    }
    std::ranges::stable_partition(sets, [](const ContainerSet& set) { return !is_registry_file(name_of(set[0])); });
    return sets;
}

constexpr uint64_t max_pak_bytes = 65536;

/// The game mounts whatever a .pak holds: the one beside a container must be the empty one that the container writer
/// puts there, whatever its mount point.
marl::Result<> check_empty_pak(const Path& pak) {
    MARL_TRY(const std::string text, read_file_capped(pak, max_pak_bytes));
    marl::Cursor cursor{as_bytes(text)};
    const auto mount_point = cursor.read_fstring("point de montage");
    if (!mount_point || text != as_text(marl::iostore::write_empty_pak(*mount_point))) {
        return marl::invalid("conteneur", "{} n'est pas le .pak vide d'un conteneur", name_of(pak));
    }
    return {};
}

/// Whether the container reads whole, every chunk as `brix check` reads it, beside its empty .pak. The files may lie
/// under other names than the table of contents gives.
marl::Result<> check_container(const ContainerSet& files) {
    MARL_TRY(marl::iostore::Toc toc, marl::iostore::read_toc_file(files[2]));
    MARL_TRY(const auto report, marl::iostore::check_chunks({std::move(toc), files[0], files[2]}));
    if (!report.errors.empty()) {
        return marl::invalid("conteneur", "{} morceaux en erreur ({})", report.errors.size(), report.errors[0]);
    }
    return check_empty_pak(files[1]);
}

LibraryFailure container_error(const Path& utoc, const marl::ReadError& error) {
    const std::string name = name_of(utoc);
    return library_failure("conteneur", format("{} : {}", name, error.text()), {name, error.text()});
}

LibraryFailure copy_error(std::string_view name, const IoError& error) {
    const std::string& cause = error.text();
    return library_failure("copie", format("copie de {} : {}", name, cause), {std::string(name), cause});
}

LibraryFailure switch_error(const marl::ReadError& error) {
    const std::string cause = error.text();
    return library_failure("copie", format("copie dans ~mods : {}", cause), {"~mods", cause});
}

/// A placed copy counts only when it is whole: same sizes and no older, the very same table of contents, and data
/// that the table vouches for.
bool is_up_to_date(const Folder& mods, const ContainerSet& sources) {
    ContainerSet placed;
    for (size_t i = 0; i < sources.size(); ++i) {
        placed[i] = mods.reach(name_of(sources[i]));
        const auto wanted = file_info(sources[i]);
        const auto present = link_info(placed[i]);
        if (!wanted || !present || present->kind != FileKind::File || present->size != wanted->size ||
            present->modified_ns < wanted->modified_ns) {
            return false;
        }
    }
    return same_contents(sources[2], placed[2]).value_or(false) && check_container(placed);
}

/// Refuses what the build folders hold unless it reads whole.
LibraryResult<> check_built_containers(std::span<const Path> files) {
    for (const ContainerSet& sources : group_containers(files)) {
        if (const auto checked = check_container(sources); !checked)
            return container_error(sources[2], checked.error());
    }
    return {};
}

std::vector<std::string> names_of(std::span<const Path> files) {
    std::vector<std::string> names;
    for (const Path& file : files) names.push_back(name_of(file));
    return names;
}

/// Copies the containers that changed into their temporary files, checks each copy, and gives the bytes copied.
LibraryResult<uint64_t> copy_changed(const Folder& mods, marl::SetReplacement& replacement,
                                     std::span<const ContainerSet> changed) {
    uint64_t total = 0;
    for (const ContainerSet& sources : changed) {
        ContainerSet copies;
        for (size_t i = 0; i < sources.size(); ++i) {
            const std::string name = name_of(sources[i]);
            copies[i] = mods.reach(temporary_of(name));
            const auto size = file_info(sources[i]);
            if (!size) return copy_error(name, size.error());
            if (const auto copied = replacement.copy(name, sources[i]); !copied)
                return copy_error(name, copied.error());
            total += size->size;
        }
        if (const auto checked = check_container(copies); !checked) return container_error(sources[2], checked.error());
    }
    return total;
}

}  // namespace

LibraryResult<uint64_t> place_in_mods(const Folder& mods, Delivery delivery, bool made_now) {
    MARL_TRY(const auto stored, read_usable_marker(mods));
    const InstallMarker old = stored.value_or(InstallMarker{.cree = made_now, .speciales = Json::array()});
    MARL_TRY(refuse_strangers(mods, old, delivery.files));
    MARL_TRY(check_built_containers(delivery.files));

    const std::vector<ContainerSet> containers = group_containers(delivery.files);
    sort_copy_list(delivery.files);
    const std::vector<std::string> placed = names_of(delivery.files);
    std::vector<std::string> claimed = placed;
    std::vector<std::string> leaving;  // of the earlier install, and not of this one
    for (const std::string& name : old.fichiers) {
        if (std::ranges::find(placed, name) != placed.end()) continue;
        claimed.push_back(name);
        // A folder there cannot go: it stays claimed, or it would be taken for a stranger's for good.
        if (!stands_as_folder(mods, name)) leaving.push_back(name);
    }
    std::vector<std::string> members = leaving;
    std::vector<ContainerSet> changed;
    for (const ContainerSet& sources : containers) {
        if (is_up_to_date(mods, sources)) continue;
        changed.push_back(sources);
        for (const Path& source : sources) {
            const std::string name = name_of(source);
            if (stands_as_folder(mods, name)) return copy_error(name, folder_in_the_way());
            if (stands_as_folder(mods, temporary_of(name))) {
                return copy_error(temporary_of(name), folder_in_the_way());
            }
            members.push_back(name);
        }
    }
    // Every file of this install is claimed before it is written, its temporary file with it; a refusal above left
    // ~mods as it was.
    InstallMarker claim = old;
    claim.fichiers = claimed;
    MARL_TRY(write_install_marker(mods, claim));

    auto replacement = marl::begin_replacement(mods, mods_file_set(members));
    if (!replacement) return switch_error(replacement.error());
    MARL_TRY(const uint64_t copied, copy_changed(mods, *replacement, changed));

    // The new marker still claims what leaves, so that a recovery of this switch knows every name in it.
    InstallMarker done{
        .cree = old.cree, .fichiers = claimed, .speciales = std::move(delivery.speciales), .build = delivery.build};
    done.inconnus = old.inconnus;
    std::erase_if(done.inconnus, [&](const std::string& name) { return done.claims(name); });
    for (const Path& file : delivery.files) {
        const auto size = file_info(file);
        if (!size) return copy_error(name_of(file), size.error());
        done.octets.emplace(name_of(file), size->size);
        if (file.extension() != ".utoc") continue;
        const auto table = read_file(file, max_toc_bytes);
        if (!table) return copy_error(name_of(file), table.error());
        done.empreintes.emplace(name_of(file), marl::fnv1a(*table));
    }
    if (const auto written = replacement->write(install_marker_name, install_marker_text(done)); !written) {
        return detailed_library_failure("liste", "liste de ~mods", written.error().text());
    }
    if (const auto switched = std::move(*replacement).switch_set(); !switched) return switch_error(switched.error());
    MARL_TRY(recover_mods(mods));
    return copied;
}

LibraryFailure io_error_at(const Path& path, const IoError& error) {
    // The page puts the path before the cause itself.
    const std::string name = path_text(path);
    std::string cause = words_after(name, error.text());
    // Made first: C++ does not order a call's arguments, and the cause is moved into the last one.
    std::string message = naming_once(name, cause);
    return library_failure("ecriture", std::move(message), {name, std::move(cause)});
}

}  // namespace brix::app
