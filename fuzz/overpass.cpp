/*
 * Reads arbitrary bytes as a map answer, then looks for paths through its ways and for the
 * junctions along them.
 */
#include "marl-geo/data/overpass.hpp"

#include "fuzz/seeding.hpp"
#include "marl-geo/route/junctions.hpp"
#include "marl-geo/route/request.hpp"

// The second way leaves the first at node 1 and joins it again at node 2, where the third one
// starts, so the seed holds both a loop and a junction.
constexpr std::string_view valid_answer = R"({"remark":"","elements":[
{"type":"way","id":1,"nodes":[1,2,3],"geometry":[{"lat":45,"lon":5},{"lat":45,"lon":5.001},{"lat":45,"lon":5.002}]},
{"type":"way","id":2,"nodes":[1,4,2],"geometry":[{"lat":45,"lon":5},{"lat":45.0001,"lon":5},{"lat":45,"lon":5.001}]},
{"type":"way","id":3,"nodes":[2,5],"geometry":[{"lat":45,"lon":5.001},{"lat":45.001,"lon":5.001}],
"tags":{"highway":"track_link","name":"é","width":"3,5","lanes":"2","surface":"dirt;sand","bridge":"yes"}}]})";

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned seed) {
    return mutate_or_seed(data, size, max_size, seed,
                          [](unsigned) { return marl::to_bytes(marl::as_bytes(valid_answer)); });
}

// Whatever map a server sends, reading it and finding paths and junctions in it must be safe.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace marl::geo;
    const auto ways = parse_overpass(marl::as_text({data, size}));
    if (!ways || ways->empty()) return 0;

    // The ends are the first point of the first way and the last point of the last one, so this
    // relies on ways that have points.
    const LatLon ends[] = {ways->front().geometry.front(), ways->back().geometry.back()};
    // Both ways of finding a path are tried on the same map; either may find none.
    for (const auto& path : {shortest_path(*ways, ends), chain_ways(*ways)}) {
        if (path) std::ignore = find_junctions(*ways, *path, LocalFrame::at(ends[0]));
    }
    return 0;
}
