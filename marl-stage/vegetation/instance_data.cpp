/*
 * Writes and checks the binary data of hierarchical instanced components. `hism_data` puts out a
 * fixed header, the instance matrices, an empty set of custom values, one kept word and the
 * cluster nodes; `check_hism_data` reads the same sequence and refuses any other. The word that
 * the check returns can be handed back as `kept_word`, and a change to the layout has to be made
 * on both sides.
 */
#include "marl-stage/vegetation/instance_data.hpp"

#include <array>

#include "marl-base/cursor.hpp"
#include "marl-base/number_list.hpp"
#include "marl-base/out.hpp"

namespace marl::stage {
namespace {

constexpr std::array<int32_t, 7> hism_header{0, 0, 0, 1, 0, 1, 1};
constexpr int32_t custom_value_size = 4;
// Fourteen words of 4 bytes: 7 of header, 2 ahead of the instances, 2 for the custom values, the
// kept word and 2 ahead of the nodes.
constexpr size_t fixed_words_size = 56;

// Copied to the output as raw memory, so the order and width of the fields are the layout itself:
// four vectors of 12 bytes and four words of 4 make 64, without padding.
struct NodeRecord {
    Vec3f min;
    int32_t first_child;
    Vec3f max;
    int32_t last_child;
    int32_t first_instance;
    int32_t last_instance;
    Vec3f min_scale;
    Vec3f max_scale;
};
static_assert(sizeof(NodeRecord) == 64);

NodeRecord node_record(const ClusterNode& node) {
    const auto uniform = [](double scale) { return narrow(Vec3{scale, scale, scale}); };
    const ClusterExtent& extent = node.extent;
    return {narrow(extent.box.min), node.first_child,   narrow(extent.box.max),    node.last_child,
            node.first_instance,    node.last_instance, uniform(extent.min_scale), uniform(extent.max_scale)};
}

std::unexpected<std::string> too_short() { return refuse("fin trop courte"); }

Result<int32_t, std::string> next_word(Cursor& cursor) {
    const auto word = cursor.read_i32("");
    if (!word) return too_short();
    return *word;
}

Result<void, std::string> check_header(Cursor& cursor) {
    std::array<int32_t, hism_header.size()> header{};
    for (int32_t& word : header) {
        MARL_TRY(word, next_word(cursor));
    }
    if (header == hism_header) {
        MARL_TRY(const int32_t record_size, next_word(cursor));
        if (record_size == instance_record_size) return {};
    }
    return refuse("en-tête {}", number_list(header));
}

Result<void, std::string> check_instances(Cursor& cursor) {
    MARL_TRY(const int32_t count, next_word(cursor));
    // A negative count would become a huge size in the cast below.
    if (count < 0) return refuse("nombre d'instances négatif");
    if (!cursor.skip(static_cast<size_t>(count) * instance_record_size, "")) return too_short();
    // An element size of 4 and a count of 0: data that carries custom values is refused.
    for (const int32_t expected : {custom_value_size, 0}) {
        MARL_TRY(const int32_t word, next_word(cursor));
        if (word != expected) return refuse("données par instance inattendues");
    }
    return {};
}

Result<void, std::string> check_nodes(Cursor& cursor) {
    MARL_TRY(const int32_t size, next_word(cursor));
    MARL_TRY(const int32_t count, next_word(cursor));
    if (count < 0) return refuse("nombre de nœuds négatif");
    // The nodes must fill the rest exactly, so bytes left over after the last one are refused too.
    if (size != sizeof(NodeRecord) || cursor.remaining() != static_cast<size_t>(count) * sizeof(NodeRecord)) {
        return refuse("arbre : taille {}, {} nœuds, fin de {} octets", size, count, cursor.data.size());
    }
    return {};
}

}  // namespace

void put_instance_records(Bytes& out, std::span<const InstanceTransform> transforms) {
    put_u32(out, instance_record_size);
    put_count(out, transforms.size());
    for (const auto& [x, y, z, origin] : transforms) {
        // One axis to a row and the pivot in the last, so that a row vector times this matrix
        // gives the same point as `apply`.
        const double matrix[] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, origin.x, origin.y, origin.z, 1};
        static_assert(sizeof matrix == instance_record_size);
        put_bytes(out, raw_bytes(matrix));
    }
}

Result<uint32_t, std::string> check_hism_data(ByteView data) {
    Cursor cursor{data};
    MARL_TRY(check_header(cursor));
    MARL_TRY(check_instances(cursor));
    MARL_TRY(const int32_t kept_word, next_word(cursor));
    MARL_TRY(check_nodes(cursor));
    return static_cast<uint32_t>(kept_word);
}

Bytes hism_data(std::span<const InstanceTransform> transforms, std::span<const ClusterNode> nodes, uint32_t kept_word) {
    Bytes out;
    out.reserve(fixed_words_size + transforms.size() * instance_record_size + nodes.size() * sizeof(NodeRecord));
    put_bytes(out, raw_bytes(hism_header));
    put_instance_records(out, transforms);
    put_u32(out, custom_value_size);
    put_count(out, 0);
    put_u32(out, kept_word);
    put_u32(out, sizeof(NodeRecord));
    put_count(out, nodes.size());
    for (const ClusterNode& node : nodes) put_bytes(out, raw_bytes(std::array{node_record(node)}));
    return out;
}

}  // namespace marl::stage
