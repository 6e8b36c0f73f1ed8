/*
 * Copies a container chunk by chunk into another folder, under its own name. `repack_container`
 * opens the source, resolves and holds the output folder, and refuses one where the copy would
 * land on the source's files. `describe` then gathers in a `Source` what the chunks' bytes alone
 * do not tell: paths by entry, imports by package id and the place of the header. Once
 * `before_writing` agrees, the writer is handed the chunks one after the other by `copy_chunk`,
 * which reads them, and `add_to_copy`, which picks the writer's method.
 */
#include "marl-iostore/repack.hpp"

#include <map>

#include "marl-base/file.hpp"
#include "marl-base/naming.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/container.hpp"
#include "marl-iostore/container_set.hpp"

namespace marl::iostore {
namespace {

// Refers to the container, which must outlive it. `paths` is keyed by index in `chunk_ids`,
// `imports` by package id; what is missing from a map has no path or no known imports.
struct Source {
    const Container& container;
    size_t header_index;
    std::map<size_t, std::string> paths{};
    std::map<uint64_t, std::vector<uint64_t>> imports{};
};

Failure repack_error(std::string_view message) { return invalid("repack", "{}", message); }

/// Two folders may differ and still share their files, through links. `output_folder` is resolved.
Result<bool> would_overwrite(const Path& utoc_path, const Path& ucas_path, const Path& output_folder,
                             std::string_view name) {
    MARL_TRY(const Path source_folder,
             canonical_path(utoc_path.has_parent_path() ? utoc_path.parent_path() : to_path(".")));
    if (output_folder == source_folder) return true;
    // Each output name is compared with both source files, so that an output .utoc linked to the
    // source's .ucas is caught as well.
    for (const std::string_view extension : {".ucas", ".utoc"}) {
        const Path output = with_suffix(output_folder / to_path(name), extension);
        if (same_file(output, utoc_path) || same_file(output, ucas_path)) return true;
    }
    return false;
}

Result<Source> describe(const Container& container) {
    // `repack_container` dereferences `toc.directory` for the mount point and relies on this
    // check.
    if (!container.toc.directory)
        return repack_error(naming_once(path_text(container.utoc_path), "conteneur sans index"));
    const auto header_index = container.toc.find_first(ChunkType::ContainerHeader);
    if (!header_index) return repack_error(naming_once(path_text(container.utoc_path), "pas d'en-tête de conteneur"));
    MARL_TRY(const Bytes header_bytes, container.read_chunk(*header_index));
    MARL_TRY(ContainerHeader header,
             reading(container_word, container.ucas_path, parse_container_header(header_bytes)));

    Source source{container, *header_index};
    for (IndexedFile& file : container.toc.files()) source.paths[file.entry] = std::move(file.path);
    for (StoredPackage& package : header.packages)
        source.imports[package.id] = std::move(package.entry.imported_packages);
    return source;
}

// A chunk of type ExportBundleData with index 0 goes through `add_package`, with its imports,
// provided it has a path; the others are added as plain chunks, with their path if they have one.
// A package that the source's header does not list gets an empty `StoreEntry`.
Result<> add_to_copy(const Source& source, size_t entry, ByteView bytes, ContainerWriter& writer) {
    const ChunkId& id = source.container.toc.chunk_ids[entry];
    const auto path = source.paths.find(entry);
    if (path == source.paths.end()) return writer.add_chunk(id, std::nullopt, bytes);
    if (id.type != ChunkType::ExportBundleData || id.index != 0) return writer.add_chunk(id, path->second, bytes);

    const auto imports = source.imports.find(id.id);
    return writer.add_package(id.id, path->second, bytes,
                              imports == source.imports.end() ? StoreEntry{} : StoreEntry{imports->second});
}

Result<> copy_chunk(const Source& source, size_t entry, ContainerWriter& writer) {
    MARL_TRY(const Bytes bytes, source.container.read_chunk(entry));
    Result<> added = add_to_copy(source, entry, bytes, writer);
    // What the writer refuses came from the source's table (a path, an id given twice), which passed the reader's
    // own checks; a failure to write names the copy's file already.
    if (!added && !std::holds_alternative<IoError>(added.error().kind)) {
        return reading(container_word, source.container.utoc_path, std::move(added));
    }
    return added;
}

}  // namespace

Result<size_t> repack_container(const Path& utoc_path, const Path& folder, const BeforeWriting& before_writing,
                                const CopySet& copy_set) {
    MARL_TRY(const Container container, Container::open(utoc_path));
    const std::string name = path_text(utoc_path.stem());
    if (name.empty() || !is_utf8(name)) return repack_error("nom de conteneur illisible");
    MARL_TRY(Folder opened, naming(folder, Folder::open(folder)));
    // The path is asked of the folder already open, and before `opened` is moved from.
    MARL_TRY(const Path output_folder, naming(folder, opened.canonical()));
    const Folder held = std::move(opened).named(output_folder);
    MARL_TRY(const bool overwrites, would_overwrite(utoc_path, container.ucas_path, output_folder, name));
    if (overwrites) return repack_error("le dossier de sortie doit être différent de celui du conteneur");

    MARL_TRY(const Source source, describe(container));
    MARL_TRY(check_container_name(name));
    MARL_TRY(before_writing(held));
    const size_t count = container.toc.chunk_ids.size();
    const auto copy_chunks = [&](ContainerWriter& writer) -> Result<> {
        for (size_t entry = 0; entry < count; ++entry) {
            // The writer ends the copy with a header of its own, so the source's is left out.
            if (entry != source.header_index) MARL_TRY(copy_chunk(source, entry, writer));
        }
        return {};
    };
    MARL_TRY(write_container_alone(held, copy_set(name), name, container.toc.directory->mount_point, copy_chunks));
    return count;
}

}  // namespace marl::iostore
