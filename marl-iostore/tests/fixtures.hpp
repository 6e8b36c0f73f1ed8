#pragma once

#include "marl-iostore/container.hpp"
#include "marl-iostore/container_set.hpp"
#include "standin/codec/samples.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::iostore {

using standin::codec::sample_data;
using test::error_of;
using test::must;

/// A package of 10 bytes, bulk data of 65,536 bytes, then a package of 200,000 bytes with a smaller id.
inline Result<> add_samples(ContainerWriter& writer) {
    MARL_TRY(writer.add_package(9, "../../../Game/MyStage.umap", sample_data(10, 0), {{3, 4}}));
    MARL_TRY(
        writer.add_chunk({.id = 9, .index = 2, .type = ChunkType::BulkData}, std::nullopt, sample_data(65'536, 1)));
    return writer.add_package(3, "../../../Game/Stage.umap", sample_data(200'000, 2), {});
}

/// Writes those chunks as "demo".
inline Container sample_container(const test::TempFolder& folder) {
    must(write_container_set(folder.path(), "demo", game_mount_point, add_samples));
    return must(Container::open(folder / "demo.utoc"));
}

}  // namespace marl::iostore
