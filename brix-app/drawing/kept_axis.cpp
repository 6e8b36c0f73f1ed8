/*
 * Keeps the last assembled draft in memory, so that a later request for the same plan need not
 * assemble it again. draft_for looks in the store when allowed to, and otherwise assembles the
 * draft and replaces what was kept. The mutex covers only the stored members: assembling runs
 * without it, so two requests may build at once and the later one to finish is kept.
 */
#include "brix-app/drawing/kept_axis.hpp"

#include <utility>

namespace brix::app {

std::string KeptAxis::key_of(const geo::GeoContext& context, const geo::PlanDocument& plan) {
    // The services and the cache name the road map that the track is joined from; the plan's normal form, the rest.
    Json key = Json::array(
        {context.cache_dir ? path_text(*context.cache_dir) : std::string(), context.services, geo::plan_to_json(plan)});
    return key.text();
}

std::shared_ptr<const geo::DraftAxis> KeptAxis::find(const geo::GeoContext& context, const geo::PlanDocument& plan,
                                                     std::vector<std::string>& notices) const {
    const std::string key = key_of(context, plan);
    const std::scoped_lock lock(mutex_);
    // The key starts out empty, so the pointer tells whether anything is kept. On a miss `notices`
    // is left untouched.
    if (!draft_ || key != key_) return nullptr;
    notices = notices_;
    return draft_;
}

void KeptAxis::keep(const geo::GeoContext& context, const geo::PlanDocument& plan,
                    std::shared_ptr<const geo::DraftAxis> draft, std::vector<std::string> notices) {
    // The plan is serialised before locking, to hold the mutex only for the three moves, which
    // must happen together.
    std::string key = key_of(context, plan);
    const std::scoped_lock lock(mutex_);
    key_ = std::move(key);
    draft_ = std::move(draft);
    notices_ = std::move(notices);
}

size_t KeptAxis::size() const {
    const std::scoped_lock lock(mutex_);
    return draft_ ? 1 : 0;
}

geo::GeoResult<std::shared_ptr<const geo::DraftAxis>> draft_for(const geo::GeoContext& context,
                                                                const geo::PlanDocument& plan, KeptAxis& kept,
                                                                DraftUse use) {
    std::vector<std::string> notices;
    if (use == DraftUse::TakeOrKeep) {
        if (const auto draft = kept.find(context, plan, notices)) {
            // Replayed so that the caller's context hears the same lines as when the draft was
            // assembled.
            for (const std::string& line : notices) context.notice(line);
            return draft;
        }
    }
    geo::GeoContext recording = context;
    // Records each line and still passes it on at once. It refers to the local `notices`, so
    // `recording` must not outlive this call.
    recording.notice = [&](std::string_view line) {
        notices.emplace_back(line);
        context.notice(line);
    };
    // A failure returns here and leaves the earlier draft in place.
    MARL_TRY(geo::DraftAxis assembled, geo::draft_axis(recording, plan));
    auto draft = std::make_shared<const geo::DraftAxis>(std::move(assembled));
    kept.keep(context, plan, draft, std::move(notices));
    return draft;
}

KeptAxis& kept_axis() {
    static KeptAxis axis;
    return axis;
}

}  // namespace brix::app
