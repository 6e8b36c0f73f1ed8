#include "brix-app/host/stage_handlers.hpp"

#include <algorithm>
#include <set>

#include "brix-app/api/stage_input.hpp"
#include "brix-app/library/documents.hpp"
#include "brix-app/library/edits.hpp"
#include "brix-app/library/game.hpp"
#include "brix-app/library/host_timing.hpp"
#include "brix-app/library/leftovers.hpp"
#include "brix-app/library/route_plan.hpp"
#include "brix-app/library/set_version.hpp"
#include "brix-app/library/summary.hpp"
#include "marl-base/clock.hpp"
#include "marl-base/device_name.hpp"
#include "marl-base/file.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/route/folder.hpp"

namespace brix::app {
namespace {

/// An install copies the build folders: no build may be queued meanwhile.
ApiResult<uint32_t> queued(std::optional<uint32_t> job) {
    if (job) return *job;
    return api_error(409, "installation-construction",
                     "une installation copie les spéciales : attends qu'elle finisse avant de construire");
}

ApiResult<> refuse_foreign(const StageLibrary& library, const StageFolder& stage) {
    if (const auto own = refuse_foreign_folders(library, stage); !own) return stage_library_error(stage, own.error());
    return {};
}

ApiResult<> refuse_busy() { return busy_stage_error(); }

ApiResult<> require_idle(const JobTable& jobs, std::string_view id) {
    if (!jobs.active_job_for(id)) return {};
    return refuse_busy();
}

/// The stage's lock, for the jobs that the request queues to hold: a stage whose lock another app holds has a job of
/// that app waiting or running, and is as busy as with one of ours.
ApiResult<std::shared_ptr<File>> claim_stage(const StageLibrary& library, const StageFolder& stage) {
    auto lock = lock_stage(library, stage);
    if (!lock) return stage_library_error(stage, lock.error());
    if (!*lock) MARL_TRY(refuse_busy());
    return std::make_shared<File>(**std::move(lock));
}

ApiResult<> save_meta(const StageLibrary& library, const StageFolder& stage, const Json& meta) {
    if (const auto written = write_speciale_meta(library, stage, meta); !written) {
        return stage_library_error(stage, written.error());
    }
    return {};
}

void set_points(Json& meta, const geo::PlanDocument& plan) {
    meta.set("a", latlon_json(plan.points.front()));
    meta.set("b", latlon_json(plan.points.back()));
    meta.set("via", geo::plan_points_json(std::span(plan.points).subspan(1, plan.points.size() - 2)));
}

std::string_view name_in(const Json& document, const StageFolder& stage) {
    return document["nom"].as_string().value_or(stage.id);
}

/// The first of "slug", "slug-2", "slug-3"… that is free both in the library and, as a container name, in the game.
StageFolder free_stage_folder(const StageLibrary& library, std::string_view name) {
    std::set<std::string> containers;
    for (const StageFolder& stage : list_stages(library)) containers.insert(speciale_container_name(stage.id));
    const std::string slug = slugify(name);
    for (int number = 1;; ++number) {
        const std::string id = number == 1 ? slug : format("{}-{}", slug, number);
        if (is_device_name(id)) continue;
        StageFolder stage{id, library.folder / id};
        if (!link_info(stage.path) && !containers.contains(speciale_container_name(id))) return stage;
    }
}

ApiResult<Json> new_speciale_meta(const Json& body, std::string_view name, const geo::PlanDocument& plan) {
    Json meta = Json::object({{"nom", name}});
    set_points(meta, plan);
    meta.set("cree", unix_seconds());
    meta.set("plan", geo::plan_to_json(plan));
    for (const std::string_view key : {"epreuve", "lieu"}) {
        if (trim(body[key].as_string().value_or("")).empty()) continue;
        MARL_TRY(meta.entry(key), read_text_field(body[key]));
    }
    return meta;
}

void pass_edits(JobSpec& job, const StageFolder& stage) {
    job.command_args.insert(job.command_args.end(), {"--retouches", path_text(stage.edits_file())});
}

/// Whether a route job of `plan` applies the stage's edits: only on a generated world, and only edits that can be read.
ApiResult<bool> route_applies_edits(const geo::PlanDocument& plan, const Json& meta,
                                    const LibraryResult<std::optional<retouche::RetouchesDocument>>& edits) {
    if (!plan.monde || !has_generated_world(meta)) return false;
    MARL_TRY(const auto read, edits);
    return read.has_value();
}

ApiResult<bool> route_applies_edits(const StageFolder& stage, const geo::PlanDocument& plan, const Json& meta) {
    if (!plan.monde || !has_generated_world(meta)) return false;
    return route_applies_edits(plan, meta, retouches_for_job(stage));
}

/// A folder at route.json, which no route run can replace, is refused before a job that would fail on it is queued.
LibraryResult<> refuse_folder_at_route(const StageFolder& stage) {
    const auto info = link_info(stage.route_file());
    if (!info || info->kind != FileKind::Folder) return {};
    return refuse_unopenable_route(stage);
}

/// A folder at plan.json, which no write replaces, is refused as its reader refuses it, before anything is written: the
/// same damage gets the same answer from each request. What else stands there is written over.
LibraryResult<> refuse_folder_at_plan(const StageFolder& stage) {
    const auto info = link_info(stage.plan_file());
    if (!info || info->kind != FileKind::Folder) return {};
    MARL_TRY(read_stage_document_bytes(stage, plan_document));
    return {};
}

std::string plan_text(const geo::PlanDocument& plan) { return geo::plan_to_json(plan).pretty_text(); }

/// The stage's plan.json must be written first.
ApiResult<uint32_t> queue_route_job(JobTable& jobs, const StageLibrary& library, const StageFolder& stage,
                                    std::string_view name, bool with_edits, std::shared_ptr<File> stage_lock) {
    JobSpec job{
        .speciale = stage.id,
        .titre = format("Route « {} »", name),
        .command_args = {"route", "--plan", path_text(stage.plan_file()), "--out", path_text(stage.route_dir()),
                         "--name", std::string(name)},
        .type = "route",
    };
    job.output = JobOutput{.folder = stage.route_dir(),
                           .set = geo::route_file_set(),
                           .library = library.held,
                           .game_paks = library.game_paks,
                           .argument = 4};  // --out's
    job.stage_lock = std::move(stage_lock);
    if (with_edits) pass_edits(job, stage);
    return queued(jobs.enqueue_job(std::move(job)));
}

ApiResult<uint32_t> enqueue_route_job(JobTable& jobs, const StageLibrary& library, const StageFolder& stage,
                                      std::string_view name, const geo::PlanDocument& plan, bool with_edits,
                                      std::shared_ptr<File> stage_lock) {
    MARL_TRY(refuse_folder_at_plan(stage));
    const auto written = [&]() -> IoResult<> {
        MARL_TRY(refuse_foreign_folders(library, stage));
        MARL_TRY(const Folder folder, hold_stage_folder(library, stage, true));
        return replace_document(folder, "plan.json", plan_text(plan));
    }();
    if (!written) return stage_library_error(stage, written.error());
    return queue_route_job(jobs, library, stage, name, with_edits, std::move(stage_lock));
}

/// Of the edits as the request read them (`retouches_for_job`), whose refusal is the build's.
ApiResult<JobSpec> build_job(const StageLibrary& library, const StageFolder& stage, std::string_view name,
                             const GameFiles& game,
                             const LibraryResult<std::optional<retouche::RetouchesDocument>>& read_edits) {
    MARL_TRY(refuse_foreign(library, stage));
    JobSpec job{
        .speciale = stage.id,
        .titre = format("Construction « {} »", name),
        .command_args = {"stage", path_text(game.paks), path_text(stage.route_dir()), path_text(stage.build_dir()),
                         "--id", game_speciale_id(stage.id)},
        .env_pairs = {{"BRIX_USMAP", path_text(game.usmap)}},
        .type = "construction",
        .wrapped = true,
    };
    // What a stopped build leaves is hundreds of megabytes.
    job.output = JobOutput{.folder = stage.build_dir(),
                           .set = build_file_set(stage),
                           .library = library.held,
                           .game_paks = library.game_paks,
                           .argument = 3};
    MARL_TRY(const auto edits, read_edits);
    if (edits && !std::ranges::all_of(edits->retouches, &retouche::Retouche::cachee)) pass_edits(job, stage);
    return job;
}

/// A build that is sure to fail on what the game would time of its road is not queued: refused with the build's own
/// words and figures. A route made again first may change, and is left to the build.
ApiResult<> refuse_untimed_road(const StageFolder& stage, const std::optional<stage::HostMarkers>& host,
                                const LibraryResult<std::optional<retouche::RetouchesDocument>>& edits) {
    const auto shortfall = host ? build_timing_shortfall(stage, *host, edits) : std::nullopt;
    if (!shortfall) return {};
    return api_error(409, "trop-court-chrono", to_string(*shortfall),
                     {format("{:.0f}", shortfall->timed), format("{:.0f}", shortfall->least)});
}

Json entry_of(StageLibrary& library, const JobTable& jobs, const StageFolder& stage) {
    // A route that stays cut is told by its summary, which the page asks for again and again: it waits for nobody.
    std::ignore = finish_cut_runs(library, stage, {});
    // Where plan.json cannot be read, nobody can tell; the summary carries the build's refusal, of the same read.
    const auto follows_plan = route_follows_plan(stage);
    Json entry = speciale_display_summary(library, stage, follows_plan).into_answer();
    entry.set("travail", jobs.active_job_for(stage.id));
    entry.set("relief_suivi", relief_follows_edits(stage, entry["meta"]));
    entry.set("plan_suivi", follows_plan.value_or(std::nullopt));
    return entry;
}

}  // namespace

ApiResult<Json> speciale_entry(StageLibrary& library, const JobTable& jobs, std::string_view id) {
    MARL_TRY(const StageFolder stage, named_stage(library, id));
    return entry_of(library, jobs, stage);
}

Json list_speciales(StageLibrary& library, const JobTable& jobs) {
    return Json::array_of(list_stages(library),
                          [&](const StageFolder& stage) { return entry_of(library, jobs, stage); });
}

ApiResult<Json> post_create_speciale(StageLibrary& library, JobTable& jobs, const Json& body) {
    MARL_TRY(const std::string name, read_text_field(body["nom"]));
    MARL_TRY(const auto plan, body.contains("plan") ? read_plan_member(body) : plan_from_points(body));
    MARL_TRY(const Json meta, new_speciale_meta(body, name, plan));

    MARL_TRY(const LibraryChange change, begin_library_change(library));
    const StageFolder stage = free_stage_folder(library, name);
    if (const auto made = create_stage_folder(library, stage, meta, plan_text(plan)); !made) {
        return library_error(made.error());
    }
    MARL_TRY(auto stage_lock, claim_stage(library, stage));
    MARL_TRY(const uint32_t job, queue_route_job(jobs, library, stage, name, false, std::move(stage_lock)));
    return Json::object({{"id", stage.id}, {"travail", job}});
}

ApiResult<Json> post_plan(StageLibrary& library, JobTable& jobs, std::string_view id, const Json& body) {
    MARL_TRY(const auto plan, read_plan_member(body));
    MARL_TRY(const StageFolder stage, existing_stage(library, id));

    MARL_TRY(const LibraryChange change, begin_library_change(library));
    MARL_TRY(require_idle(jobs, id));
    MARL_TRY(refuse_foreign(library, stage));
    MARL_TRY(auto stage_lock, claim_stage(library, stage));
    MARL_TRY(Json meta, read_speciale_meta_to_change(library, stage));
    set_points(meta, plan);
    meta.set("plan", geo::plan_to_json(plan));
    MARL_TRY(const bool with_edits, route_applies_edits(stage, plan, meta));
    MARL_TRY(refuse_folder_at_route(stage));
    MARL_TRY(refuse_folder_at_plan(stage));
    // Both documents change together, or neither does.
    MARL_TRY(replace_meta_and_plan(library, stage, meta, plan_text(plan)));
    MARL_TRY(const uint32_t job,
             queue_route_job(jobs, library, stage, name_in(meta, stage), with_edits, std::move(stage_lock)));
    return Json::object({{"travail", job}});
}

ApiResult<Json> post_reroute(StageLibrary& library, JobTable& jobs, std::string_view id) {
    MARL_TRY(const LibraryChange change, begin_library_change(library));
    MARL_TRY(require_idle(jobs, id));
    // A bad id reads as a stage that has nothing, which `check_plan` refuses; a damaged speciale.json as damaged.
    const auto stage = named_stage(library, id);
    MARL_TRY(const Json meta,
             stage ? read_speciale_meta_to_change(library, *stage) : LibraryResult<Json>(Json::object()));
    MARL_TRY(const auto plan, check_plan(meta));
    MARL_TRY(refuse_folder_at_route(*stage));
    MARL_TRY(refuse_folder_at_plan(*stage));
    MARL_TRY(auto stage_lock, claim_stage(library, *stage));
    MARL_TRY(const bool with_edits, route_applies_edits(*stage, plan, meta));
    MARL_TRY(const uint32_t job,
             enqueue_route_job(jobs, library, *stage, name_in(meta, *stage), plan, with_edits, std::move(stage_lock)));
    return Json::object({{"travail", job}});
}

ApiResult<Json> post_build(StageLibrary& library, JobTable& jobs, const InstalledGame& game,
                           const std::optional<stage::HostMarkers>& host, std::string_view id) {
    MARL_TRY(const StageFolder stage, named_stage(library, id));
    MARL_TRY(finish_cut_runs(library, stage));
    MARL_TRY(readable_route_set(stage));
    // Its brix would fail on a route.json that does not read; the job is named from a good one.
    MARL_TRY(const auto routed, read_stage_document(stage, route_document));
    MARL_TRY(const GameFiles files, require_game(game));

    MARL_TRY(const LibraryChange change, begin_library_change(library));
    MARL_TRY(require_idle(jobs, id));
    // Whether the route must be made again first is told by the plan in speciale.json.
    MARL_TRY(const Json meta, read_speciale_meta_to_change(library, stage));
    const std::string name = stage_name(stage, meta, routed);
    // Read once for all that is decided of them here: the jobs read the list again when they run.
    const auto edits = retouches_for_job(stage);
    const bool routed_again = relief_follows_edits(stage, meta, edits) == false;
    if (!routed_again) {
        // It would put the road of the earlier plan in the game, or one that the game cannot time. A route drawn
        // first is of the stage's plan, and is judged by its own build.
        MARL_TRY(refuse_route_of_other_plan(stage));
        MARL_TRY(refuse_untimed_road(stage, host, edits));
    }
    MARL_TRY(JobSpec build, build_job(library, stage, name, files, edits));
    MARL_TRY(build.stage_lock, claim_stage(library, stage));
    if (routed_again) {
        MARL_TRY(const auto plan, check_plan(meta));
        MARL_TRY(const bool with_edits, route_applies_edits(plan, meta, edits));
        MARL_TRY(build.waits_for, enqueue_route_job(jobs, library, stage, name, plan, with_edits, build.stage_lock));
    }
    const auto route = build.waits_for;
    const auto job = queued(jobs.enqueue_job(std::move(build)));
    if (!job && route) jobs.stop_job(*route);  // it was only the first half of this build
    MARL_TRY(job);
    return Json::object({{"travail", *job}});
}

ApiResult<Json> set_speciale_text(StageLibrary& library, std::string_view id, const Json& body, std::string_view key) {
    MARL_TRY(const std::string text, read_text_field(body[key]));
    MARL_TRY(const StageFolder stage, existing_stage(library, id));

    MARL_TRY(const LibraryChange change, begin_library_change(library));
    MARL_TRY(refuse_foreign(library, stage));
    MARL_TRY(Json meta, read_speciale_meta_to_change(library, stage));
    meta.set(key, text);
    MARL_TRY(save_meta(library, stage, meta));
    return speciale_display_summary(library, stage).into_answer();
}

}  // namespace brix::app
