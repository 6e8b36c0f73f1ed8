/*
 * Spoils one small package in many ways and expects the checker to name each fault. The game is
 * written once and shared, while faults_of builds the mod container anew for each case. A package
 * passes through three stages (description, cooked bytes, stored data file), and a case can change
 * it at any of them before the next begins. The faults from check_stage are then searched for the
 * expected text.
 */
#include "standin/checker/checker.hpp"

#include <gmock/gmock.h>

#include "marl-base/text.hpp"
#include "marl-iostore/container_set.hpp"
#include "marl-iostore/names.hpp"
#include "standin/game/contents.hpp"
#include "standin/game/host.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace standin {
namespace {

using namespace testing;
using test::must;

/// A container of one package, which a case spoils at some point of its making.
struct Spoiling {
    // Part of the message that at least one reported fault must contain.
    std::string_view fault;
    // Runs before cooking, so the cooked bytes and the store entry are both made from the changed
    // package.
    std::function<void(Package&)> described{};
    std::function<void(CookedPackage&)> cooked{};
    // Runs on the finished .ucas, while the .utoc stays as written for the unspoiled bytes.
    std::function<void(Bytes&)> stored{};
};

TEST(Checker, FindsEachKindOfFault) {
    const test::TempFolder folder;
    Game described;
    add_garage(described);
    const InstalledGame game = must(write_game(described, folder / "game"));

    const auto faults_of = [&](const Spoiling& spoil) {
        Package package =
            simple_asset("/Game/Mod/Gate", "Actor", Json::object({{"RootComponent", asset("/Game/Garage/SM_Car")}}));
        if (spoil.described) spoil.described(package);
        CookedPackage cooked = must(cook(package, game_types().value()));
        if (spoil.cooked) spoil.cooked(cooked);
        // Folder and name are the same in each case, so a run replaces the container of the one
        // before.
        must(iostore::write_container_set(folder.path(), "mod", iostore::game_mount_point, [&](auto& writer) {
            return writer.add_package(iostore::package_id_from_name(package.path),
                                      content_path(package.path) + ".uasset", cooked.bytes, cooked.store_entry);
        }));
        Bytes data = must(read_file(folder / "mod.ucas"));
        if (spoil.stored) spoil.stored(data);
        must(write_file(folder / "mod.ucas", data));
        return must(check_stage(game.paks, game.usmap, folder / "mod.utoc")).faults;
    };
    const auto header_of = [](const CookedPackage& cooked) { return must(uasset::parse_zen_package(cooked.bytes)); };

    // The unspoiled package must give no fault, or the cases below would prove nothing.
    EXPECT_THAT(faults_of({}), IsEmpty());
    const Spoiling cases[] = {
        {"does not resolve", [](Package& p) { p.imports = {asset("/Game/Gone")}; }},
        {"does not resolve", [](Package& p) { p.imports = {"/Game/Garage/SM_Car.SM_Van"}; }},
        {"the host's name", [](Package& p) { p.names = {host_cell("A")}; }},
        {"the host's name", [](Package& p) { p.names = {host_name}; }},
        {"hides a package", [](Package& p) { p.path = "/Game/Garage/T_Floor"; }},
        {"its file is not",
         [](Package& p) {
             // A World belongs in a .umap file, but faults_of gives the package a .uasset path.
             p.add({"Other", "World"});
         }},
        {"does not decode",
         [](Package& p) {
             p.add({"Other", "StaticMesh"});
         }},
        {"lies beyond",
         [](Package& p) {
             // Only the package itself is added to the container, so there is no bulk data for a
             // streamed entry to point at.
             p.bulk_map = {{0, 1, bulk_flags_streamed}};
         }},
        {"other imports", {}, [](CookedPackage& c) { c.store_entry = {}; }},
        {"does not decode", {}, [&](CookedPackage& c) { store<uint16_t>(&c.bytes[header_of(c).header_size], 0xFF7F); }},
        {"wrong public hash",
         {},
         [&](CookedPackage& c) {
             ++c.bytes[header_of(c).export_map_offset + uasset::export_entry::public_export_hash_at];
         }},
        {"not created once", {}, [&](CookedPackage& c) { c.bytes[header_of(c).export_bundle_entries_offset + 4] = 1; }},
        {"which is none",
         {},
         [&](CookedPackage& c) { store<int32_t>(&c.bytes[header_of(c).dependency_entries_offset], -99); }},
        {"Gate.uasset: ", {}, [](CookedPackage& c) { c.bytes.resize(20); }},
        {":ExportBundleData : ", {}, {}, [](Bytes& data) { ++data[100]; }},
    };
    for (const Spoiling& spoil : cases) EXPECT_THAT(faults_of(spoil), Contains(HasSubstr(spoil.fault)));
}

}  // namespace
}  // namespace standin
