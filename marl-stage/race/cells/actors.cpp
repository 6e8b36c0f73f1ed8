/*
 * Multiplies an actor of a cell's package along with its components, then makes each copy stand
 * alone. duplicate_actor edits raw package bytes and gives export positions, while the later steps
 * work on an Asset opened from the edited bytes. There, adopt_components redirects the paths in
 * the properties, set_actor_identifier changes the Guid in the native data, and
 * register_cell_actors lists the actors in the level. Native data is read at fixed offsets, and
 * data of an unexpected shape is an error rather than a guess.
 */
#include "marl-stage/race/cells/actors.hpp"

#include <algorithm>

#include "marl-base/out.hpp"
#include "marl-stage/packages/exports.hpp"
#include "marl-uasset/package/zen_add.hpp"

namespace marl::stage {
namespace {

using uasset::Asset;

// An actor's native data: no object Guid, a label, the actor's Guid, and the Guid of an instance, which is zero.
constexpr size_t label_offset = 12;
// A longer label is taken to mean that the data has another layout.
constexpr size_t longest_label = 1024;
constexpr size_t guid_size = 16;
constexpr uint64_t identifier_salt = 0xC2D94A9A3FAA5650;

// A level's native data: no object Guid, then a count and as many package indices.
constexpr size_t actor_count_offset = 4;
constexpr size_t actor_list_offset = 8;
constexpr size_t most_level_actors = 4096;

uint32_t word_at(ByteView bytes, size_t offset) { return load<uint32_t>(&bytes[offset]); }

// Gives the offset of the actor's Guid, which depends on the label before it. A label of 10 bytes
// puts it at 12 + 10 = 22, and both Guids must then fit, up to byte 54.
std::optional<size_t> find_identifier(ByteView trailing) {
    if (trailing.size() < label_offset || word_at(trailing, 0) != 0 || word_at(trailing, 4) != 1) return std::nullopt;
    const size_t label_size = word_at(trailing, 8);
    if (label_size < 1 || label_size > longest_label) return std::nullopt;
    const size_t offset = label_offset + label_size;
    if (!fits_in(offset, 2 * guid_size, trailing.size())) return std::nullopt;
    // The zero Guid that must follow confirms that the label's size led to the right place.
    const ByteView instance = trailing.subspan(offset + guid_size, guid_size);
    if (std::ranges::any_of(instance, [](uint8_t byte) { return byte != 0; })) return std::nullopt;
    return offset;
}

// Gives the count only if the whole list fits: 3 actors take bytes 8 to 20, and more data may
// follow.
std::optional<size_t> count_level_actors(ByteView trailing) {
    if (trailing.size() < actor_list_offset || word_at(trailing, 0) != 0) return std::nullopt;
    const size_t count = word_at(trailing, actor_count_offset);
    if (count > most_level_actors || !fits_in(actor_list_offset, 4 * count, trailing.size())) return std::nullopt;
    return count;
}

Result<> append_level_actors(Bytes& trailing, std::span<const size_t> actors) {
    const auto count = count_level_actors(trailing);
    if (!count) return invalid(crowd_cell_what, "liste des acteurs du niveau illisible");
    Bytes entries;
    // A package index is the export's position plus one, since zero refers to no object.
    for (const size_t actor : actors) put_u32(entries, static_cast<uint32_t>(actor + 1));
    // New entries go right after the old ones, ahead of any data behind the list. Adding 2 actors
    // to 3 inserts eight bytes at offset 20 and makes the count 5.
    const auto list_end = static_cast<ptrdiff_t>(actor_list_offset + 4 * *count);
    trailing.insert(trailing.begin() + list_end, entries.begin(), entries.end());
    store<uint32_t>(&trailing[actor_count_offset], static_cast<uint32_t>(*count + actors.size()));
    return {};
}

Result<> retarget_export(Asset& asset, const uasset::Schema& schema, size_t index, std::string_view from,
                         std::string_view to) {
    MARL_TRY(auto props, asset.read_properties(schema, index));
    const Json before = props.properties;
    retarget_paths(props.properties, from, to);
    // An export whose properties hold no matching path is not written again, so its bytes stay as
    // they are.
    if (props.properties == before) return {};
    return asset.write_properties(schema, index, props);
}

}  // namespace

Result<ActorSet> find_single_actor(const Asset& asset, std::string_view class_name) {
    const std::vector<size_t> found = asset.exports_of_class(class_name);
    if (found.size() != 1) {
        return invalid(crowd_cell_what, "{} : {} acteur(s) {}, 1 attendu", asset.package.name, found.size(),
                       class_name);
    }
    ActorSet set{found.front()};
    for (size_t i = 0; i < asset.export_paths.size(); ++i) {
        // Only exports owned directly by the actor count as its components; an object inside a
        // component is not among them.
        if (owner_path(asset.export_paths[i]) == asset.export_paths[set.actor]) set.components.push_back(i);
    }
    return set;
}

Result<size_t> find_component(const Asset& asset, size_t actor, std::string_view name) {
    const std::string& actor_path = asset.export_paths[actor];
    if (const auto component = export_at(asset, format("{}.{}", actor_path, name))) return *component;
    return invalid(crowd_cell_what, "{} absent de {}", name, actor_path);
}

// `package` is replaced only once every copy is made, so a failure leaves it as it was. Names are
// numbered from zero in each call, so a second call on the same package with the same class would
// repeat them.
Result<std::vector<ActorSet>> duplicate_actor(Bytes& package, const ActorSet& original, std::string_view class_name,
                                              size_t count) {
    std::vector<ActorSet> copies;
    if (count == 0) return copies;
    MARL_TRY(const auto header, uasset::parse_zen_package(package));

    // The last letter keeps the engine from reading the digits as the number of the name.
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) names.push_back(format("{}_Brix{:04}x", class_name, i));
    MARL_TRY(auto actors, uasset::add_exports_by_copy(package, original.actor, names));
    for (const size_t actor : actors.indexes) copies.push_back({actor});

    Bytes edited = std::move(actors.bytes);
    for (const size_t component : original.components) {
        // Copied components keep the original's name, which stays unambiguous because each has a
        // different actor as its owner. The i-th added export belongs to the i-th actor.
        names.assign(count, header.export_map[component].name);
        MARL_TRY(auto added, uasset::add_exports_by_copy(edited, component, names, actors.indexes));
        for (size_t i = 0; i < count; ++i) copies[i].components.push_back(added.indexes[i]);
        edited = std::move(added.bytes);
    }
    package = std::move(edited);
    return copies;
}

void retarget_paths(Json& value, std::string_view from, std::string_view to) {
    if (const auto text = value.as_string()) {
        // The dot keeps longer names apart: with `from` "L.Actor_1", "L.Actor_1.Root" is changed
        // but "L.Actor_10.Root" is not. A text equal to `from` is left alone too.
        if (text->starts_with(from) && text->substr(from.size()).starts_with('.')) {
            value = format("{}{}", to, text->substr(from.size()));
        }
    }
    for (Json& item : value.items()) retarget_paths(item, from, to);
    for (Json::Member& member : value.members()) retarget_paths(member.value, from, to);
}

Result<> adopt_components(Asset& asset, const uasset::Schema& schema, const ActorSet& copy,
                          std::string_view original_path) {
    const std::string& path = asset.export_paths[copy.actor];
    for (const size_t component : copy.components) {
        MARL_TRY(retarget_export(asset, schema, component, original_path, path));
    }
    return retarget_export(asset, schema, copy.actor, original_path, path);
}

Result<> set_actor_identifier(Bytes& trailing, std::string_view name) {
    const auto offset = find_identifier(trailing);
    if (!offset) return invalid(crowd_cell_what, "fin d'acteur inattendue");
    // Both halves of the Guid derive from this one hash, so the same name gives the same Guid in
    // every run, and actors need distinct names.
    const uint64_t hash = iostore::package_id_from_name(name);
    store<uint64_t>(&trailing[*offset], hash);
    store<uint64_t>(&trailing[*offset + 8], identifier_salt ^ std::rotl(hash, 29));
    return {};
}

Result<> register_cell_actors(Asset& asset, const uasset::Schema& schema, const CellTemplate& model,
                              std::string_view cell_name, std::span<const size_t> actors) {
    // The link comes first because it gives the export position of the level. The actor list is in
    // that export's native data, so it is read and written back together with the properties.
    MARL_TRY(const size_t level, link_cell_to_level(asset, schema, model, cell_name, crowd_cell_what));
    MARL_TRY(auto props, asset.read_properties(schema, level));
    MARL_TRY(append_level_actors(props.trailing, actors));
    return asset.write_properties(schema, level, props);
}

}  // namespace marl::stage
