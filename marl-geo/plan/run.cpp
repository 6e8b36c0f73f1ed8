#include "marl-geo/plan/run.hpp"

#include "marl-base/file.hpp"
#include "marl-geo/plan/design.hpp"
#include "marl-geo/route/folder.hpp"
#include "marl-retouche/edit_list_reader.hpp"
#include "marl-retouche/edit_text.hpp"

namespace marl::geo {
namespace {

using retouche::RetouchesDocument;

constexpr size_t max_plan_bytes = 1 << 20;

/// The file's text, cut one byte past `max_bytes`: enough to tell that it is too long.
GeoResult<std::string> read_head(const Path& path, size_t max_bytes) {
    MARL_TRY(const File file, File::open(path));
    Bytes head(max_bytes + 1);
    MARL_TRY(const size_t count, file.read_at(0, head));
    return std::string(as_text(ByteView(head).first(count)));
}

GeoResult<PlanDocument> read_plan_file(const Path& path) {
    MARL_TRY(const std::string text, read_head(path, max_plan_bytes));
    if (text.size() > max_plan_bytes) return geo_message(plan_error(format("plus de {} octets", max_plan_bytes)));
    const auto document = parse_json(text);
    if (!document) return geo_message(plan_error(document.error().text()));
    auto plan = parse_plan(*document);
    if (!plan) return geo_message(plan.error());
    return *std::move(plan);
}

GeoResult<RetouchesDocument> read_edits_file(const Path& path) {
    MARL_TRY(const std::string text, read_head(path, retouche::max_retouches_bytes));
    auto edits = retouche::parse_retouches(text);
    if (!edits) return geo_message(format("retouches : {}", edits.error()));
    return *std::move(edits);
}

IoResult<> record_fingerprint(const Path& folder, const std::optional<RetouchesDocument>& edits) {
    const Path path = folder / to_path(relief_fingerprint_file);
    return edits ? replace_file(path, retouche::relief_fingerprint(*edits)) : remove_file_if_present(path);
}

}  // namespace

GeoResult<DesignedRoute> run_plan(const GeoContext& context, const PlanRun& run) {
    MARL_TRY(const PlanDocument plan, read_plan_file(run.plan));
    std::optional<RetouchesDocument> edits;
    if (run.retouches && plan.monde) {
        MARL_TRY(edits, read_edits_file(*run.retouches));
    } else if (run.retouches) {
        progress_line(context, "retouches ignorées : seul un monde inventé pose sa route sur le relief retouché");
    }

    MARL_TRY(DesignedRoute route, design_plan(context, plan, run.name, edits ? &*edits : nullptr));
    MARL_TRY(write_route_folder(run.out, route));
    MARL_TRY(record_fingerprint(run.out, edits));
    return route;
}

}  // namespace marl::geo
