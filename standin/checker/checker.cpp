/*
 * Opens a built container next to the game's own and gathers everything wrong with it into one
 * list of faults. check_stage starts from the chunk check, takes an inventory by package id, adds
 * the container to the game's index and then examines each package through that index. A game,
 * mapping file or container that cannot be opened is an error; what is wrong inside an opened
 * package becomes a fault, and the check goes on to the next. play_check wraps this for the
 * command line.
 */
#include "standin/checker/checker.hpp"

#include <algorithm>
#include <map>

#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/check.hpp"
#include "marl-iostore/container_header.hpp"
#include "marl-uasset/property/usmap.hpp"
#include "standin/checker/package_checks.hpp"
#include "standin/game/host.hpp"

namespace standin {
namespace {

using iostore::ChunkType;

/// What the container holds under one package id.
struct Shipment {
    std::optional<std::string> file{};  ///< Empty for a package that the directory does not list.
    // Stays 0 without a bulk data chunk, so a streamed entry that claims any bytes is then out of
    // range.
    uint64_t bulk_size = 0;
    std::optional<iostore::StoreEntry> listed{};
    bool hides_game_package = false;
};

using Shipments = std::map<uint64_t, Shipment>;

// Three sources fill the map: bulk data chunks, export bundles and the container's header. Each
// may create an id that the others lack, and check_packages and listing_faults report such gaps.
Result<Shipments> take_inventory(const iostore::Container& container, const uasset::GameIndex& game) {
    const iostore::Toc& toc = container.toc;
    std::map<size_t, std::string> files;
    for (iostore::IndexedFile& file : toc.files()) files[file.entry] = std::move(file.path);

    Shipments shipments;
    for (size_t entry = 0; entry < toc.chunk_ids.size(); ++entry) {
        const iostore::ChunkId& chunk = toc.chunk_ids[entry];
        if (chunk.type == ChunkType::BulkData) shipments[chunk.id].bulk_size = toc.offsets_lengths[entry].length;
        if (chunk.type != ChunkType::ExportBundleData) continue;
        // An entry without a path in the directory gets an empty string here, not an empty
        // optional. The package is therefore still read, and listing_faults reports its file name.
        shipments[chunk.id].file = files[entry];
        shipments[chunk.id].hides_game_package = game.packages.contains(chunk.id);
    }

    const auto header_entry = toc.find_first(ChunkType::ContainerHeader);
    if (!header_entry) return invalid("container", "no header");
    MARL_TRY(const Bytes bytes, container.read_chunk(*header_entry));
    MARL_TRY(auto header, iostore::parse_container_header(bytes));
    if (header.container_id != toc.container_id) return invalid("container", "the header is another container's");
    for (iostore::StoredPackage& package : header.packages) shipments[package.id].listed = std::move(package.entry);
    return shipments;
}

/// A bare clone of the host level keeps the host's pacenotes; a stage has its own.
std::vector<std::string> replaced_host_packages(const Shipments& shipments) {
    std::vector<std::string> paths{host_level_path, host_baked_data_path};
    const auto is_pacenote_table = [](const auto& item) {
        return item.second.file.value_or("").contains("/DT_Pacenote");
    };
    // The table's path counts as stale only if the container ships a pacenote table itself;
    // otherwise a reference to the host's table is legitimate.
    if (std::ranges::any_of(shipments, is_pacenote_table)) paths.push_back(host_pacenote_table_path);
    return paths;
}

/// What is wrong with the way that the container presents a package.
std::vector<std::string> listing_faults(uint64_t id, const Shipment& shipment, const uasset::Asset& asset) {
    const uasset::ZenPackage& package = asset.package;
    std::vector<std::string> faults;
    if (iostore::package_id_from_name(package.name) != id) faults.push_back("its id is not that of its name");
    if (shipment.hides_game_package) faults.push_back("it hides a package of the game");

    // A package with a World export must be a .umap file, any other a .uasset.
    const std::string file =
        content_path(package.name) + (asset.exports_of_class("World").empty() ? ".uasset" : ".umap");
    if (shipment.file != file) faults.push_back(marl::format("its file is not {}", file));

    // Compared as a list, so order and repetition count as well as membership.
    std::vector<uint64_t> imported;
    for (const std::string& name : package.imported_package_names)
        imported.push_back(iostore::package_id_from_name(name));
    if (!shipment.listed) {
        faults.push_back("the container's header does not list it");
    } else if (shipment.listed->imported_packages != imported) {
        faults.push_back("the container's header lists other imports than its own");
    }
    return faults;
}

void check_packages(const uasset::GameIndex& game, uasset::Schema& schema, const Shipments& shipments,
                    Verdict& verdict) {
    const std::vector<std::string> stale_paths = replaced_host_packages(shipments);
    for (const auto& [id, shipment] : shipments) {
        if (!shipment.file) {
            verdict.faults.push_back(marl::format("{:016x}: listed or given bulk data, but not in the container", id));
            continue;
        }
        auto bytes = game.read_package(id);
        // A package that cannot be read and one that cannot be parsed end in the same result, so
        // one branch below reports both.
        const auto asset = bytes ? uasset::Asset::open(game, schema, std::move(*bytes)) : Failure(bytes.error());
        if (!asset) {
            verdict.faults.push_back(marl::format("{}: {}", *shipment.file, asset.error().text()));
            continue;
        }
        // Counts opened packages, so the totals leave out those skipped above.
        ++verdict.packages;
        verdict.exports += asset->export_paths.size();
        for (const auto& faults : {listing_faults(id, shipment, *asset),
                                   package_faults({game, schema, *asset, shipment.bulk_size, stale_paths})}) {
            for (const std::string& fault : faults) verdict.faults.push_back(asset->package.name + ": " + fault);
        }
    }
}

}  // namespace

Result<Verdict> check_stage(const Path& paks, const Path& usmap, const Path& utoc) {
    MARL_TRY(auto schema, uasset::read_schema_file(usmap));
    MARL_TRY(auto game, uasset::GameIndex::load(paks));
    MARL_TRY(auto container, iostore::Container::open(utoc));

    MARL_TRY(auto chunks, iostore::check_chunks(container));
    Verdict verdict{.faults = std::move(chunks.errors)};
    if (const auto shipments = take_inventory(container, game)) {
        // This must follow the inventory, which asks whether the game already holds an id: once
        // added, the container's own packages could seem to hide the game's. It must also precede
        // check_packages, which reads them through the index. The container is moved from here on.
        game.add_container(std::move(container));
        check_packages(game, schema, *shipments, verdict);
    } else {
        verdict.faults.push_back(shipments.error().text());
    }
    return verdict;
}

Result<> play_check(std::span<const std::string> arguments) {
    const auto usmap = environment_path("BRIX_USMAP");
    if (arguments.size() != 2 || !usmap) return invalid("usage", "BRIX_USMAP=FILE standin check PAKS CONTAINER.utoc");
    MARL_TRY(const Verdict verdict, check_stage(to_path(arguments[0]), *usmap, to_path(arguments[1])));
    // Faults are printed before the call fails, since the error itself names just the container.
    for (const std::string& fault : verdict.faults) println("{}", fault);
    println("{} packages, {} exports, {} faults", verdict.packages, verdict.exports, verdict.faults.size());
    if (!verdict.faults.empty()) return invalid("container", "{}", arguments[1]);
    return {};
}

}  // namespace standin
