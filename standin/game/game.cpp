/*
 * Turns a Game held in memory into a tree of files: four containers, the loose files and a usmap.
 * write_game takes the types from game_types, lets write_paks sort the packages into containers,
 * and writes the rest after them. PaksWriter cooks each package and remembers its script imports,
 * which the global container is made from. write_mod uses the same writer for a single container,
 * and play_game is the command line on top. The first failure ends the work and is returned.
 */
#include "standin/game/game.hpp"

#include <algorithm>

#include "marl-base/file.hpp"
#include "marl-base/number.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/names.hpp"
#include "marl-uasset/property/usmap.hpp"
#include "standin/codec/container.hpp"
#include "standin/cook/blueprint.hpp"
#include "standin/cook/script_objects.hpp"

namespace standin {
namespace {

using iostore::ChunkType;
using iostore::ContainerWriter;

// Counted in units of 1,000,000 bytes, so the largest filler is 1,200,000,000 bytes.
constexpr uint32_t max_executable_megabytes = 1200;

/// The text of each file of types/, put here by the build.
constexpr std::string_view type_lists[] = {
#include "type_lists.inc"
};

/// Writes the containers of a Paks folder; the global one last, once it is known what the others need of it.
class PaksWriter {
public:
    PaksWriter(Path folder, const Types& types) : folder_{std::move(folder)}, types_{types} {}

    // Each package is cooked while its container is being written, so a package that fails to cook
    // fails the container too.
    Result<> write_container(std::string_view name, std::span<const Package* const> packages) {
        return codec::write_compressed_container_set(folder_, name, iostore::game_mount_point,
                                                     [&](ContainerWriter& writer) -> Result<> {
                                                         for (const Package* package : packages)
                                                             MARL_TRY(add(writer, *package));
                                                         return {};
                                                     });
    }

    // Call it after every write_container: imports gathered later would be absent from the script
    // objects.
    Result<> write_global() const {
        const Bytes script_objects = cook_script_objects(types_, script_imports_);
        MARL_TRY(
            iostore::write_container_set(folder_, "global", iostore::game_mount_point, [&](ContainerWriter& writer) {
                return writer.add_chunk({.type = ChunkType::ScriptObjects}, std::nullopt, script_objects);
            }));
        MARL_TRY(remove_file(folder_ / "global.pak"));  // The only container that has none.
        return {};
    }

private:
    Result<> add(ContainerWriter& writer, const Package& package) {
        MARL_TRY(auto cooked, cook(package, types_));
        // The set drops repeats and sorts the names, so the order in which packages are cooked
        // does not change what the global container is made from.
        script_imports_.insert(cooked.script_imports.begin(), cooked.script_imports.end());
        const uint64_t id = iostore::package_id_from_name(package.path);
        const std::string path = content_path(package.path);
        MARL_TRY(writer.add_package(id, path + (package.is_level ? ".umap" : ".uasset"), cooked.bytes,
                                    std::move(cooked.store_entry)));
        // Bulk data is a chunk of its own that shares the package's id and differs in type and
        // extension. A package without any gets no such chunk.
        if (package.bulk.empty()) return {};
        return writer.add_chunk({.id = id, .type = ChunkType::BulkData}, path + ".ubulk", package.bulk);
    }

    Path folder_;
    // Only a reference: the types must outlive the writer.
    const Types& types_;
    std::set<std::string> script_imports_;
};

Result<> write_paks(const Game& game, const Types& types, const Path& folder) {
    const std::vector<Package> blueprints = blueprint_packages(types);
    // These lists point into `blueprints` and the game's vectors, none of which may grow or go
    // away before the containers are written.
    std::vector<const Package*> data, world, patches;
    for (const Package& package : blueprints) data.push_back(&package);
    // The Blueprints share the first container with the tables: "/Game/Data/Garage/DT_Cars" goes
    // to pakchunk0, "/Game/Garage/Garage" to pakchunk1.
    for (const Package& package : game.packages)
        (package.path.starts_with("/Game/Data/") ? data : world).push_back(&package);
    for (const Package& package : game.patches) patches.push_back(&package);

    MARL_TRY(create_folders(folder));
    PaksWriter paks{folder, types};
    MARL_TRY(paks.write_container("pakchunk0-Windows", data));
    MARL_TRY(paks.write_container("pakchunk1-Windows", world));
    MARL_TRY(paks.write_container("pakchunk1-Windows_P", patches));
    return paks.write_global();
}

}  // namespace

std::string content_path(std::string_view package_path) {
    // The first character is skipped as the leading slash, so the path must not be empty.
    // "/Game/Data/DT_Cars" splits into "Game" and "Data/DT_Cars" and gives
    // "marl/Content/Data/DT_Cars" below the mount point; any other root keeps its name.
    const auto [root, rest] = split_once(package_path.substr(1), "/").value_or(std::pair{"Game", package_path});
    return marl::format("{}{}/Content/{}", iostore::game_mount_point, root == "Game" ? "marl" : root, rest);
}

Package* Game::find(std::string_view path) {
    // Patches are searched first, since they override. The pointer leads into a vector, so adding
    // or removing packages may invalidate it.
    for (auto* shipped : {&patches, &packages}) {
        const auto found = std::ranges::find(*shipped, path, &Package::path);
        if (found != shipped->end()) return &*found;
    }
    return nullptr;
}

void Game::remove(std::string_view path) {
    // The closure has its own copy of the path, as the caller's view may refer to a package that
    // is being erased.
    const auto has_path = [path = std::string(path)](const Package& package) { return package.path == path; };
    std::erase_if(packages, has_path);
    std::erase_if(patches, has_path);
}

const Result<Types>& game_types() {
    // Parsed on the first call and then kept, an error included. References to the types stay
    // valid until the program ends.
    static const Result<Types> types = parse_types(type_lists);
    return types;
}

Result<InstalledGame> write_game(const Game& game, const Path& folder) {
    if (!game_types()) return Failure(game_types().error());
    const Types& types = *game_types();
    MARL_TRY(const auto root, resolve_path(folder));

    InstalledGame installed{.program_files = root / "ProgramFiles", .usmap = root / "marl.usmap"};
    MARL_TRY(const auto install_folder, write_steam_tree(installed.program_files / "Steam"));
    const Path game_folder = install_folder / "marl";
    installed.paks = game_folder / "Content" / "Paks";
    // Filled in whether or not `game.files` holds an executable.
    installed.executable = (game_folder / to_path(executable_path)).make_preferred();
    MARL_TRY(write_paks(game, types, installed.paks));
    for (const LooseFile& file : game.files) {
        const Path path = game_folder / to_path(file.path);
        MARL_TRY(create_folders(path.parent_path()));
        MARL_TRY(replace_file(path, file.bytes));
    }
    MARL_TRY(replace_file(installed.usmap, uasset::write_usmap(native_schema(types))));
    return installed;
}

Result<> write_mod(const Path& folder, std::string_view name, const std::vector<Package>& packages) {
    if (!game_types()) return Failure(game_types().error());
    std::vector<const Package*> shipped;
    for (const Package& package : packages) shipped.push_back(&package);
    MARL_TRY(create_folders(folder));
    // No global container is written here, so the script imports that the writer gathers are
    // dropped with it.
    return PaksWriter{folder, *game_types()}.write_container(name, shipped);
}

Result<> play_game(std::span<const std::string> arguments) {
    // A number that does not parse leaves this empty, and the three arguments then end in the
    // usage message. "--exe-size 0" does count as given: it asks for no filler.
    const auto megabytes =
        arguments.size() == 3 && arguments[1] == "--exe-size" ? parse_u32(arguments[2]) : std::nullopt;
    if (arguments.size() != 1 && !megabytes) return invalid("usage", "standin game DIR [--exe-size MB]");
    // An empty optional compares less than any number, so a call without the option passes. 1200
    // is accepted and 1201 is not.
    if (megabytes > max_executable_megabytes) return invalid("--exe-size", "{} at most", max_executable_megabytes);
    MARL_TRY(const auto installed, write_game(describe_game(), to_path(arguments[0])));
    // Written after the game, so that it replaces an executable of the default size. The count is
    // widened to size_t before it is multiplied.
    if (megabytes) MARL_TRY(replace_file(installed.executable, game_executable(size_t{*megabytes} * 1'000'000)));
    println("PAKS={}", path_text(installed.paks));
    println("BRIX_USMAP={}", path_text(installed.usmap));
    println("ProgramFiles={}", path_text(installed.program_files));
    println("GAME_EXE={}", path_text(installed.executable));
    return {};
}

}  // namespace standin
