#include "brix-app/library/placement.hpp"

#include <algorithm>

#include "marl-base/file.hpp"
#include "marl-iostore/check.hpp"

namespace brix::app {
namespace {

std::string name_of(const Path& file) { return path_text(file.filename()); }

LibraryResult<> refuse_strangers(const Path& mods, const InstallMarker& marker, std::span<const Path> files) {
    for (const Path& file : files) {
        const std::string name = name_of(file);
        if (marker.claims(name) || !link_info(mods / file.filename())) continue;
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

/// Whether the container reads whole, every chunk as `brix check` reads it. `ucas` may lie under another name than
/// the one that `utoc` gives.
marl::Result<> check_container(const Path& utoc, const Path& ucas) {
    MARL_TRY(marl::iostore::Toc toc, marl::iostore::read_toc_file(utoc));
    MARL_TRY(const auto report, marl::iostore::check_chunks({std::move(toc), ucas}));
    if (!report.errors.empty()) {
        return marl::invalid("conteneur", "{} morceaux en erreur ({})", report.errors.size(), report.errors[0]);
    }
    return {};
}

LibraryFailure container_error(const Path& utoc, const marl::ReadError& error) {
    const std::string name = name_of(utoc);
    return library_failure("conteneur", format("{} : {}", name, error.text()), {name, error.text()});
}

LibraryFailure copy_error(std::string_view name, const IoError& error) {
    const std::string& cause = error.text();
    return library_failure("copie", format("copie de {} : {}", name, cause), {std::string(name), cause});
}

bool same_bytes(const Path& a, const Path& b) {
    const auto first = read_file(a);
    const auto second = first ? read_file(b) : first;
    return first && second && *first == *second;
}

/// A placed copy counts only when it is whole: same sizes and no older, the very same table of contents, and data
/// that the table vouches for.
bool is_up_to_date(const Path& mods, const ContainerSet& sources) {
    for (const Path& source : sources) {
        const auto wanted = file_info(source);
        const auto present = link_info(mods / source.filename());
        if (!wanted || !present || present->kind != FileKind::File || present->size != wanted->size ||
            present->modified_ns < wanted->modified_ns) {
            return false;
        }
    }
    const Path utoc = mods / sources[2].filename();
    return same_bytes(sources[2], utoc) && check_container(utoc, mods / sources[0].filename());
}

/// Copies the three files beside their places, checks the copy, then puts it in place as the container writer does:
/// the old .utoc goes first and the new one comes last, so that the game never sees a table of contents beside data
/// that is not its own. Gives the bytes copied.
LibraryResult<uint64_t> place_container(const Path& mods, const ContainerSet& sources) {
    if (is_up_to_date(mods, sources)) return 0;

    ContainerSet temporaries;
    uint64_t total = 0;
    for (size_t i = 0; i < sources.size(); ++i) {
        temporaries[i] = with_suffix(mods / sources[i].filename(), copy_suffix);
        const auto size = file_info(sources[i]);
        auto copied = size ? copy_contents(sources[i], temporaries[i]) : IoResult<>(std::unexpected(size.error()));
        if (!copied) {
            for (size_t j = 0; j <= i; ++j) std::ignore = remove_file(temporaries[j]);
            return copy_error(name_of(sources[i]), copied.error());
        }
        total += size->size;
    }
    if (const auto checked = check_container(temporaries[2], temporaries[0]); !checked) {
        for (const Path& temporary : temporaries) std::ignore = remove_file(temporary);
        return container_error(sources[2], checked.error());
    }

    const Path old_toc = mods / sources[2].filename();
    if (const auto removed = remove_file_if_present(old_toc); !removed) {
        return copy_error(name_of(old_toc), removed.error());
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        if (const auto moved = rename_file(temporaries[i], mods / sources[i].filename()); !moved) {
            return copy_error(name_of(sources[i]), moved.error());
        }
    }
    return total;
}

LibraryResult<uint64_t> copy_all(const Path& mods, std::span<const ContainerSet> containers) {
    uint64_t total = 0;
    for (const ContainerSet& sources : containers) {
        MARL_TRY(const uint64_t copied, place_container(mods, sources));
        total += copied;
    }
    return total;
}

/// Refuses what the build folders hold unless it reads whole.
LibraryResult<> check_built_containers(std::span<const Path> files) {
    for (const ContainerSet& sources : group_containers(files)) {
        if (const auto checked = check_container(sources[2], sources[0]); !checked) {
            return container_error(sources[2], checked.error());
        }
    }
    return {};
}

}  // namespace

LibraryResult<uint64_t> place_in_mods(const Path& mods, Delivery delivery) {
    const InstallMarker old = read_install_marker(mods).value_or(InstallMarker{.cree = !file_info(mods)});
    MARL_TRY(refuse_strangers(mods, old, delivery.files));
    MARL_TRY(check_built_containers(delivery.files));
    if (const auto made = create_folders(mods); !made) return io_error_at(mods, made.error());

    InstallMarker under_way = old;
    for (const Path& file : delivery.files) {
        if (!old.claims(name_of(file))) under_way.fichiers.push_back(name_of(file));
    }
    MARL_TRY(write_install_marker(mods, under_way));

    const std::vector<ContainerSet> containers = group_containers(delivery.files);
    MARL_TRY(const uint64_t copied, copy_all(mods, containers));

    InstallMarker done{.cree = old.cree, .speciales = std::move(delivery.speciales), .build = delivery.build};
    sort_copy_list(delivery.files);
    for (const Path& file : delivery.files) done.fichiers.push_back(name_of(file));
    std::vector<std::string> kept;  // containers whose .utoc stays, and so their data too
    for (const std::string& name : tables_of_contents_first(old.fichiers)) {
        if (done.claims(name)) continue;
        const std::string base = name.substr(0, name.rfind('.'));
        // What cannot be deleted now stays claimed, or it would be taken for a stranger's for good.
        if (std::ranges::find(kept, base) != kept.end() || !remove_claimed_file(mods, name)) {
            done.fichiers.push_back(name);
            if (name.ends_with(".utoc")) kept.push_back(base);
        }
    }
    MARL_TRY(write_install_marker(mods, done));
    return copied;
}

LibraryFailure io_error_at(const Path& path, const IoError& error) {
    return library_failure("ecriture", format("{}: {}", path_text(path), error.text()),
                           {path_text(path), error.text()});
}

}  // namespace brix::app
