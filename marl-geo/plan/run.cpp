/*
 * Reads the plan and, for a generated world, its relief edits, then designs the road and writes
 * the route folder with the fingerprints of both inputs. The first error ends the run, so nothing
 * is written unless reading and design have succeeded.
 */
#include "marl-geo/plan/run.hpp"

#include "marl-base/file.hpp"
#include "marl-geo/plan/design.hpp"
#include "marl-geo/route/folder.hpp"
#include "marl-retouche/edit_list_reader.hpp"
#include "marl-retouche/edit_text.hpp"

namespace marl::geo {
namespace {

using retouche::RetouchesDocument;

bool is_too_large(const IoError& error) { return error.code == std::errc::file_too_large; }

/// The plan, and the fingerprint of the very bytes it was read from.
struct PlanFile {
    PlanDocument plan;
    std::string fingerprint;
};

GeoResult<PlanFile> read_plan_file(const Path& path) {
    const auto text = read_file_capped(path, max_plan_file_bytes);
    // Only the size error is reworded, to name the plan and the limit; other read errors pass
    // through as they are.
    if (!text && is_too_large(text.error()))
        return geo_message(plan_error(path, format("plus de {} octets", max_plan_file_bytes)));
    if (!text) return std::unexpected(text.error());
    const auto document = parse_json(*text);
    if (!document) return geo_message(plan_error(path, document.error().words()));
    auto plan = parse_plan_file(*document, path);
    if (!plan) return geo_message(plan.error());
    // Fingerprints the text already in memory; a second read could meet a file changed in between.
    return PlanFile{*std::move(plan), plan_fingerprint(*text)};
}

GeoResult<RetouchesDocument> read_edits_file(const Path& path) {
    auto file = retouche::read_edit_list_file(path);
    // A longer file is cut one byte past the cap, and that length is what the reader refuses.
    if (!file && is_too_large(file.error())) {
        return geo_message(format("retouches : {} : {}", path_text(path),
                                  retouche::oversize_refusal(retouche::max_retouches_bytes + 1)));
    }
    // Two layers of failure: the file could not be read, or it was read but its content was
    // refused.
    if (!file) return std::unexpected(file.error());
    if (!file->document) return geo_message(format("retouches : {} : {}", path_text(path), file->document.error()));
    return *std::move(file->document);
}

}  // namespace

GeoResult<DesignedRoute> run_plan(const GeoContext& context, const PlanRun& run) {
    MARL_TRY(const PlanFile file, read_plan_file(run.plan));
    const PlanDocument& plan = file.plan;
    std::optional<RetouchesDocument> edits;
    // On real terrain the edits file is not even opened, so a broken one cannot stop the run.
    if (run.retouches && plan.monde) {
        MARL_TRY(edits, read_edits_file(*run.retouches));
    } else if (run.retouches) {
        progress_line(context, "retouches ignorées : seul un monde inventé pose sa route sur le relief retouché");
    }

    MARL_TRY(DesignedRoute route, design_plan(context, plan, run.name, edits ? &*edits : nullptr));
    // Without a relief fingerprint the record says that the road was laid on no edits, which also
    // covers edits that were ignored.
    const PlanRecord record{file.fingerprint,
                            edits ? std::optional(retouche::relief_fingerprint(*edits)) : std::nullopt};
    // The folder held open takes precedence, and `run.out` is then not used.
    if (run.held_out) {
        MARL_TRY(write_planned_route_folder(*run.held_out, route, record));
    } else {
        MARL_TRY(write_planned_route_folder(run.out, route, record));
    }
    return route;
}

}  // namespace marl::geo
