#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "brix-app/api/http.hpp"
#include "marl-geo/data/context.hpp"
#include "marl-geo/plan/axis.hpp"
#include "marl-geo/plan/document.hpp"

// The page asks for a plan's profile as soon as its trace has come, and both begin with the same axis: the track
// joined from the cached road map, smoothed and fitted. The trace keeps it for the profile.

namespace brix::app {

/// The draft of the plan assembled last, with the notices that assembling it gave. One is kept, about 3 MB for a
/// 10 km road, and it is only ever replaced. Threads may share it.
class KeptAxis {
public:
    /// The draft of `plan` for this cache and these services when it is the one kept.
    [[nodiscard]] std::shared_ptr<const geo::DraftAxis> find(const geo::GeoContext& context,
                                                             const geo::PlanDocument& plan,
                                                             std::vector<std::string>& notices) const;
    void keep(const geo::GeoContext& context, const geo::PlanDocument& plan,
              std::shared_ptr<const geo::DraftAxis> draft, std::vector<std::string> notices);
    /// 0 or 1.
    [[nodiscard]] size_t size() const;

private:
    static std::string key_of(const geo::GeoContext& context, const geo::PlanDocument& plan);

    mutable std::mutex mutex_;
    std::string key_;
    std::shared_ptr<const geo::DraftAxis> draft_;
    std::vector<std::string> notices_;
};

/// Whether a request takes the kept draft of its plan, or only keeps its own.
enum class DraftUse {
    Keep,        ///< The trace, whose notices the page shows as the search gives them.
    TakeOrKeep,  ///< The profile, whose notices are not sent.
};

/// The plan's draft, taken from `kept` as `use` says, or assembled and kept there.
[[nodiscard]] geo::GeoResult<std::shared_ptr<const geo::DraftAxis>> draft_for(const geo::GeoContext& context,
                                                                              const geo::PlanDocument& plan,
                                                                              KeptAxis& kept, DraftUse use);

/// The one that the drawing screen's requests share.
[[nodiscard]] KeptAxis& kept_axis();

}  // namespace brix::app
