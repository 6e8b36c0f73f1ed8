/*
 * Copies the host level, its baked data and the chosen cells out of the game's containers into a
 * new one, under the stage's names. Chunks are first indexed by package id across the containers,
 * then the wanted packages are picked by path. Their chunks go through copy_chunk one at a time:
 * package data is renamed, passed to the caller's rewrite and listed with its shader maps, while
 * bulk data only gets a new id and path. A LevelClone carries what these steps share, including a
 * cache of shader maps by container.
 */
#include "marl-stage/packages/clone.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "marl-base/text.hpp"
#include "marl-iostore/names.hpp"
#include "marl-stage/packages/content.hpp"
#include "marl-stage/packages/host.hpp"

namespace marl::stage {
namespace {

using iostore::ChunkType;

// The location pairs a container's index in the game index with the chunk's entry in that
// container, so both are needed to read it.
struct HostChunk {
    iostore::ChunkId id;
    std::string path;
    uasset::PackageLocation location;
};

/// By package id.
using HostChunks = std::unordered_map<uint64_t, std::vector<HostChunk>>;
using ShaderMaps = std::unordered_map<uint64_t, std::vector<iostore::ShaderMapHash>>;

// A package's data and its bulk data have separate chunks under one package id; other types, such
// as the container header, stay out of the index.
bool belongs_to_a_package(ChunkType type) {
    return type == ChunkType::ExportBundleData || type == ChunkType::BulkData || type == ChunkType::OptionalBulkData ||
           type == ChunkType::MemoryMappedBulkData;
}

HostChunks index_host_chunks(const uasset::GameIndex& game) {
    HostChunks index;
    for (size_t container = 0; container < game.containers.size(); ++container) {
        const iostore::Toc& toc = game.containers[container].toc;
        for (iostore::IndexedFile& file : toc.files()) {
            if (file.entry >= toc.chunk_ids.size()) continue;
            const iostore::ChunkId id = toc.chunk_ids[file.entry];
            if (!belongs_to_a_package(id.type)) continue;
            std::vector<HostChunk>& chunks = index[id.id];
            // A later container overrides an earlier one.
            const auto known = std::ranges::find(chunks, id, &HostChunk::id);
            // The override works chunk by chunk: a known id gets its path and location replaced in
            // place, and a chunk that only an earlier container holds stays in the list.
            HostChunk& chunk = known != chunks.end() ? *known : chunks.emplace_back();
            chunk = {id, std::move(file.path), {container, file.entry}};
        }
    }
    return index;
}

/// The package ids to copy, by path. A host package that none of the containers holds is refused with the game's Paks
/// folder, `paks`, when the index was read from one.
Result<std::map<std::string, uint64_t>> choose_packages(const HostChunks& index, const CloneSpec& spec,
                                                        const CellFilter& keep_cell, const Path& paks) {
    const std::string cell_prefix = cell_path(spec.level, "");
    const auto is_wanted = [&](const std::string& path) {
        // For "<level>/_Generated_/C" the filter is asked about "C"; it is not called for paths
        // outside that folder.
        const auto cell = strip_prefix(path, cell_prefix);
        return path == spec.level || path == spec.baked_data || (cell && keep_cell(*cell));
    };

    // An ordered map, because the index iterates in no fixed order and the copies must come out
    // sorted by old path.
    std::map<std::string, uint64_t> chosen;
    for (const auto& [id, chunks] : index) {
        for (const HostChunk& chunk : chunks) {
            if (chunk.id.type != ChunkType::ExportBundleData) continue;
            const auto file = split_mount_path(chunk.path);
            if (file && is_wanted(file->package)) chosen.emplace(file->package, id);
        }
    }
    // Only the level and its baked data are mandatory; a filter that matches no cell is not an
    // error.
    for (const std::string& needed : {spec.level, spec.baked_data}) {
        if (chosen.contains(needed)) continue;
        if (paks.empty()) return invalid("clone", "{} absent des conteneurs", needed);
        return invalid("clone", "{} absent des conteneurs de {}", needed, path_text(paks));
    }
    return chosen;
}

/// None for a container whose header is missing or unreadable.
ShaderMaps read_shader_maps(const iostore::Container& container) {
    const auto entry = container.toc.find_first(ChunkType::ContainerHeader);
    if (!entry) return {};
    const auto bytes = container.read_chunk(*entry);
    if (!bytes) return {};
    auto header = iostore::parse_container_header(*bytes);
    if (!header) return {};

    ShaderMaps maps;
    for (auto& package : header->packages) maps.emplace(package.id, std::move(package.entry.shader_map_hashes));
    return maps;
}

// Apart from the table and the cache, the members borrow from clone_level's arguments and must not
// outlive them.
struct LevelClone {
    const uasset::GameIndex& game;
    const RenameTable table;
    const std::string_view host_name;
    const PackageRewrite& rewrite;
    iostore::ContainerWriter& writer;
    std::map<size_t, ShaderMaps> shader_maps{};  ///< by container, read when first needed
};

std::vector<iostore::ShaderMapHash> shader_maps_of(LevelClone& clone, const HostChunk& chunk) {
    // The insertion itself marks the container as read, so a header that gave nothing is not read
    // again for the next package.
    const auto [maps, is_new] = clone.shader_maps.try_emplace(chunk.location.container);
    if (is_new) maps->second = read_shader_maps(clone.game.containers[chunk.location.container]);
    // A package that the header doesn't list gets an empty set of hashes.
    return maps->second[chunk.id.id];
}

Result<> copy_chunk(LevelClone& clone, const HostChunk& chunk, ClonedPackage& record) {
    MARL_TRY(const auto bytes, clone.game.containers[chunk.location.container].read_chunk(chunk.location.entry));
    record.bytes_read += bytes.size();
    const auto file = split_mount_path(chunk.path);
    if (!file) return invalid("clone", "chemin {}", chunk.path);

    if (chunk.id.type != ChunkType::ExportBundleData) {
        // Index and type are kept and only the package id changes, because the id derives from the
        // new path and ties the bulk data to its renamed package. The bytes are copied as they
        // are.
        const iostore::ChunkId id{
            .id = iostore::package_id_from_name(record.new_path), .index = chunk.id.index, .type = chunk.id.type};
        return clone.writer.add_chunk(id, content_file_path(record.new_path, file->extension), bytes);
    }

    MARL_TRY(auto renamed, rename_package(bytes, clone.table));
    record.renamed_names = renamed.renamed_names;
    record.rehashed_exports += renamed.rehashed_exports;
    // Leftovers are collected before the rewrite runs, so they describe the renaming alone.
    for (std::string& name : renamed.names) {
        if (name.contains(clone.host_name)) record.leftover_names.push_back(std::move(name));
    }
    // The imports for the container's header are parsed from these final bytes, so those that the
    // rewrite adds are listed too.
    MARL_TRY(const auto rewritten, clone.rewrite(record.new_path, std::move(renamed.bytes)));
    return add_content_package(clone.writer, record.new_path, file->extension, rewritten, shader_maps_of(clone, chunk));
}

}  // namespace

CloneSpec host_clone_spec(std::string_view id) {
    return {std::string(HOST_LEVEL.level), std::string(HOST_LEVEL.baked_data), std::string(id)};
}

Result<std::vector<ClonedPackage>> clone_level(const uasset::GameIndex& game, const CloneSpec& spec,
                                               const CellFilter& keep_cell, const PackageRewrite& rewrite,
                                               iostore::ContainerWriter& writer) {
    const HostChunks index = index_host_chunks(game);
    MARL_TRY(const auto chosen, choose_packages(index, spec, keep_cell, game.paks));

    LevelClone clone{game, RenameTable::for_stage(spec), after_last(spec.level, '/'), rewrite, writer};
    std::vector<ClonedPackage> records;
    for (const auto& [path, id] : chosen) {
        // Each chosen path needs an entry in the rename table; without one the whole clone stops
        // rather than write a package under its host name.
        const auto new_path = clone.table.lookup(path);
        if (!new_path) return invalid("clone", "{} : pas de nouveau chemin", path);
        records.push_back({.old_path = path, .new_path = *new_path});
        // The id came from this index, so the lookup cannot miss. A failing chunk ends the clone,
        // with the earlier ones already handed to the writer.
        for (const HostChunk& chunk : index.at(id)) MARL_TRY(copy_chunk(clone, chunk, records.back()));
    }
    return records;
}

}  // namespace marl::stage
