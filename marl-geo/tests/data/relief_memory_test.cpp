/*
 * Checks the bounded memory of relief tiles: what it finds again, what it drops when full, and
 * what separates its entries. Each tile is filled with its own height, so one cell identifies it.
 */
#include "marl-geo/data/relief_memory.hpp"

#include <gmock/gmock.h>

namespace marl::geo {
namespace {

KeptReliefTile tile_of_height(float height) {
    return {std::make_shared<const Elevation>(Elevation{HeightRaster::filled({0, 0, 1, 2, 2}, height)}), {"note"}};
}

// Gives -1 for a tile that is not kept. A lookup counts as a use and so changes which tile is
// dropped next.
float height_in(ReliefMemory& memory, const GeoContext& context, ReliefTileKey key) {
    const auto kept = memory.find(context, LocalFrame::at({45, 4}), key);
    return kept ? kept->elevation->heights.at(0, 0) : -1;
}

TEST(ReliefMemory, KeepsAtMostItsBoundAndDropsTheLeastRecentlyUsed) {
    const LocalFrame frame = LocalFrame::at({45, 4});
    GeoContext context;
    ReliefMemory memory(2);
    memory.keep(context, frame, {0, 0}, tile_of_height(1));
    memory.keep(context, frame, {0, 1}, tile_of_height(2));
    // This lookup makes (0, 1) the least recently used, so the next tile kept pushes it out.
    EXPECT_EQ(height_in(memory, context, {0, 0}), 1);
    memory.keep(context, frame, {0, 2}, tile_of_height(3));
    EXPECT_EQ(memory.size(), 2U);
    EXPECT_EQ(height_in(memory, context, {0, 1}), -1);
    EXPECT_EQ(height_in(memory, context, {0, 0}), 1);
    EXPECT_EQ(height_in(memory, context, {0, 2}), 3);
    EXPECT_EQ(memory.find(context, frame, {0, 2})->notices, std::vector<std::string>{"note"});

    // The service is part of an entry's name: the same tile key is now unknown.
    context.services = "http://127.0.0.1:1";
    EXPECT_EQ(height_in(memory, context, {0, 0}), -1);
    memory.keep(context, frame, {0, 0}, tile_of_height(4));
    EXPECT_EQ(height_in(memory, context, {0, 0}), 4);
    EXPECT_EQ(memory.size(), 2U);

    // A bound of zero keeps nothing.
    ReliefMemory none(0);
    none.keep(context, frame, {0, 0}, tile_of_height(1));
    EXPECT_EQ(none.size(), 0U);
}

}  // namespace
}  // namespace marl::geo
