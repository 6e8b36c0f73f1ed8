/*
 * Picks places for marshals, then stands each one by the spectators' rules as a formation of one.
 * Groups are merged into clusters, the largest of which give places beside the crowd, and the
 * fixed areas add theirs. The places are sorted along the road and tried in turn, each marshal
 * becoming an obstacle for the next. One generator runs through all these steps, so adding or
 * moving a draw changes the draws that follow.
 */
#include "marl-stage/race/crowd/marshals.hpp"

#include <algorithm>

#include "marl-base/math.hpp"

namespace marl::stage {
namespace {

constexpr double cluster_gap_m = 50;
constexpr double cluster_margin_m = 10;
constexpr double watched_clusters_per_km = 2.5;
constexpr size_t fewest_per_cluster = 2;
constexpr size_t most_per_cluster = 5;
constexpr double crowd_side_share = 0.75;

constexpr size_t style_count = 2;
constexpr double widest_turn = 0.45;  ///< radians from facing the road
constexpr double alternate_share = 0.125;

/// An area that has its marshals whatever the crowd.
struct FixedPosts {
    double Anchors::*anchor;
    Stretch area;
    size_t count;
};
// Each area is relative to its anchor, in metres: the first runs from 110 m before the start to
// 300 m after it.
constexpr FixedPosts fixed_posts[] = {
    {&Anchors::start, {-110, 300}, 6},
    {&Anchors::stop, {-36, 6}, 3},
    {&Anchors::finish, {-500, 30}, 3},
};

/// Groups that follow each other closely.
struct Cluster {
    Stretch stretch;
    RoadSide side;
    size_t people = 0;
};

// Expects groups in order of station, as it compares each with the last one only. Stations 100,
// 140 and 195 make two clusters, since the gaps are 40 and 55 m. Groups of both sides can share a
// cluster, which keeps the side of its first.
std::vector<Cluster> cluster_groups(std::span<const CrowdGroup> groups) {
    std::vector<Cluster> clusters;
    for (const CrowdGroup& group : groups) {
        if (clusters.empty() || group.station - clusters.back().stretch.to >= cluster_gap_m) {
            clusters.push_back({{group.station, group.station}, group.side});
        }
        clusters.back().stretch.to = group.station;
        clusters.back().people += group.members.size();
    }
    return clusters;
}

/// The largest of those that the fixed posts do not cover.
std::vector<Cluster> clusters_to_watch(const Axis& axis, const Anchors& anchors, std::span<const CrowdGroup> groups) {
    std::vector<Cluster> clusters = cluster_groups(groups);
    std::erase_if(clusters, [&](const Cluster& cluster) {
        const double middle = (cluster.stretch.from + cluster.stretch.to) / 2;
        return std::ranges::any_of(
            fixed_posts, [&](const FixedPosts& posts) { return posts.area.contains(middle - anchors.*posts.anchor); });
    });
    // A stable sort keeps equal clusters in road order, so the cut below is the same on each run.
    std::ranges::stable_sort(clusters, std::greater{}, &Cluster::people);
    const double km = crowd_range(axis, anchors).length() / 1000;
    // A range of 6 km keeps at most 15 clusters. The minimum means that this only ever shortens
    // the list.
    clusters.resize(std::min(round_to<size_t>(watched_clusters_per_km * km), clusters.size()));
    return clusters;
}

void draw_cluster_places(std::vector<CrowdPlace>& places, const Cluster& cluster, SplitMix64& random) {
    // The margin gives even a cluster of one group, whose own length is zero, 20 m to spread its
    // marshals over.
    const Stretch watched = {cluster.stretch.from - cluster_margin_m, cluster.stretch.to + cluster_margin_m};
    // The remainder of a division by 4 is 0 to 3, which makes 2 to 5 marshals.
    const size_t count = fewest_per_cluster + random.next_u64() % (most_per_cluster - fewest_per_cluster + 1);
    for (size_t i = 0; i < count; ++i) {
        const double station = watched.station_in_part(i, count, random.next_f64());
        places.push_back({station, random.next_f64() < crowd_side_share ? cluster.side : opposite(cluster.side)});
    }
}

}  // namespace

// `roadside` and `random` are copies, so neither the marshals admitted here nor the draws reach
// the caller's own.
std::vector<MarshalPost> post_marshals(Roadside roadside, const Anchors& anchors, std::span<const CrowdGroup> groups,
                                       SplitMix64 random) {
    std::vector<CrowdPlace> places;
    for (const Cluster& cluster : clusters_to_watch(roadside.site.axis, anchors, groups)) {
        draw_cluster_places(places, cluster, random);
    }
    for (const FixedPosts& posts : fixed_posts) {
        draw_alternating_places(places, posts.area.around(anchors.*posts.anchor), posts.count, random);
    }
    sort_by_station(places);

    // With a single element, a group that comes back has exactly one member, since best_try
    // rejects an empty one; front() below depends on that.
    const std::array<WardrobeElement, 1> lone_marshal{};
    std::vector<MarshalPost> posts;
    for (size_t i = 0; i < places.size(); ++i) {
        const auto group = draw_crowd_groups(roadside, places[i].station, places[i].side, lone_marshal, random);
        if (!group) continue;
        // Spreads the draw evenly around the group's yaw: 0 gives -0.45 radians, 0.5 no turn.
        const double yaw = group->yaw + 2 * widest_turn * random.next_f64() - widest_turn;
        const bool alternate = random.next_f64() < alternate_share;
        // The style follows the place's index, not the number posted, so two neighbours share a
        // style when the place between them failed.
        posts.push_back({i % style_count, group->members.front().position, yaw, alternate});
        roadside.admit(*group);
    }
    return posts;
}

}  // namespace marl::stage
