/*
 * Replaces the instances of one component in the main level with the given tree-line cards. The
 * component is found by name, and its trailing data is checked against the expected layout before
 * anything is rebuilt. The new data joins the host's own head and tail around the new records, and
 * goes back into the level along with the changed properties. A failure on the way is returned
 * before the level is written.
 */
#include "marl-stage/vegetation/treeline_component.hpp"

#include <cmath>

#include "marl-base/out.hpp"
#include "marl-stage/packages/exports.hpp"
#include "marl-stage/vegetation/foliage.hpp"
#include "marl-stage/vegetation/instance_data.hpp"

namespace marl::stage {
namespace {

constexpr std::string_view container_name = "BP_TreelinesContainer";
constexpr std::string_view component_suffix = ".ISM_Var2";

// What the component's native data holds before and after its instances is kept as the host has it.
constexpr size_t head_size = 56;
constexpr size_t tail_size = 12;
// Two words stand between the head and the records: the size of a record, then their count.
constexpr size_t records_offset = head_size + 2 * sizeof(int32_t);

constexpr double depth_per_length = 0.8;

/// The mesh is one metre long and high, so that a size in metres is its scale.
InstanceTransform card_transform(const TreeLine& card, const GamePlacement& placement) {
    // Sine goes to X and cosine to Y in the game's frame. A card 20 m long whose yaw equals the
    // placement's gets its length along Y, (0, 20, 0), and its depth along X, (-16, 0, 0).
    const double sine = std::sin(card.yaw - placement.yaw);
    const double cosine = std::cos(card.yaw - placement.yaw);
    const double depth = depth_per_length * card.length;
    return {{card.length * sine, card.length * cosine, 0},
            {-depth * cosine, depth * sine, 0},
            {0, 0, card.height},
            placement.to_game_point(card.base)};
}

Result<> check_instance_data(ByteView data) {
    const auto word = [&](size_t index) { return load<int32_t>(&data[head_size + index * sizeof(int32_t)]); };
    // The size test must come first, since `word` reads without a check of its own.
    if (data.size() < records_offset || word(0) != instance_record_size || word(1) < 0) {
        return invalid("lisières", "queue d'instances inattendue");
    }
    // Safe to convert, as negative counts were refused above. The total must match exactly, which
    // ensures that the last 12 bytes really are the tail.
    const auto count = static_cast<size_t>(word(1));
    if (data.size() != records_offset + count * instance_record_size + tail_size) {
        return invalid("lisières", "queue de {} octets pour {} instances", data.size(), count);
    }
    return {};
}

}  // namespace

Result<> write_treelines(uasset::Asset& level, const uasset::Schema& schema, std::span<const TreeLine> lines,
                         const GamePlacement& placement) {
    const auto index = first_export(level, {.contains = container_name, .ends_with = component_suffix});
    if (!index) return invalid("lisières", "{}{} absent du niveau", container_name, component_suffix);
    MARL_TRY(auto component, level.read_properties(schema, *index));
    const ByteView old_data = component.trailing;
    MARL_TRY(check_instance_data(old_data));

    std::vector<InstanceTransform> transforms;
    for (const TreeLine& card : lines) transforms.push_back(card_transform(card, placement));
    // The copied head stops before the record size and count, which belong to the new records.
    Bytes data = to_bytes(old_data.first(head_size));
    put_instance_records(data, transforms);
    put_bytes(data, old_data.last(tail_size));

    // `old_data` is a view of this same buffer, so head and tail had to be copied before it is
    // replaced.
    component.trailing = std::move(data);
    show_new_instances(component.properties);
    return level.write_properties(schema, *index, component);
}

}  // namespace marl::stage
