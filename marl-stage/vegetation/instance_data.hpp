#pragma once

// The native data of instanced components: what follows their properties in a cooked package.

#include <span>
#include <string>

#include "marl-base/bytes.hpp"
#include "marl-base/result.hpp"
#include "marl-stage/vegetation/cluster_tree.hpp"

namespace marl::stage {

/// Where an instance puts the three axes of its mesh, scale included, and its pivot.
struct InstanceTransform {
    Vec3 x_axis;
    Vec3 y_axis;
    Vec3 z_axis;
    Vec3 origin;

    [[nodiscard]] Vec3 apply(Vec3 point) const {
        return x_axis * point.x + y_axis * point.y + z_axis * point.z + origin;
    }
};

/// As a matrix of sixteen doubles.
inline constexpr size_t instance_record_size = 128;

/// The size of a record, their number, then the records.
void put_instance_records(Bytes& out, std::span<const InstanceTransform> transforms);

/// Checks that the data of a hierarchical component has the layout that `hism_data` writes, and returns the one word
/// of it whose meaning is not known.
[[nodiscard]] Result<uint32_t, std::string> check_hism_data(ByteView data);

/// `transforms` are in the order that the nodes refer to.
[[nodiscard]] Bytes hism_data(std::span<const InstanceTransform> transforms, std::span<const ClusterNode> nodes,
                              uint32_t kept_word);

}  // namespace marl::stage
