#include "brix-app/rendu/vegetation_cache.hpp"

#include "brix-app/rendu/render_state.hpp"
#include "marl-base/clock.hpp"
#include "marl-base/file.hpp"
#include "marl-base/fnv.hpp"
#include "marl-base/format.hpp"
#include "marl-retouche/edit_list_reader.hpp"

namespace brix::app {
namespace {

constexpr uint64_t max_cache_file_bytes = 1 << 30;

IoResult<> write_vegetation_cache(const Path& file, const VegetationPreview& preview) {
    MARL_TRY(create_folders(file.parent_path()));
    return replace_file(file, vegetation_cache_file(preview));
}

}  // namespace

/// All that a stage's vegetation depends on.
struct VegetationCache::Inputs {
    const StageFolder& stage;
    int64_t route_version;
    const std::optional<HostInformation>& host;
    IoResult<retouche::EditListFile> edits;  ///< A list that cannot be read counts as none.

    [[nodiscard]] uint64_t key() const {
        const uint64_t hash = fnv1a(format("{}|{}|{}|", vegetation_format, route_version, host.has_value()));
        return edits ? fnv1a(edits->text, hash) : hash;
    }
};

LibraryResult<SharedVegetation> VegetationCache::current_vegetation(const InstalledGame& game, const Path& cache_dir,
                                                                    const StageFolder& stage) {
    MARL_TRY(const int64_t version, route_version(stage));
    const Inputs inputs{stage, std::max<int64_t>(version, 0), host_.get([&] { return read_host_information(game); }),
                        retouche::read_edit_list_file(stage.edits_file())};
    const uint64_t key = inputs.key();
    if (auto last = find_cached_vegetation(stage.id, key)) return last;

    const std::shared_ptr<std::mutex> stage_work = stage_lock(stage.id);
    const std::scoped_lock working(*stage_work);
    // The request that held the lock may have been after the same one.
    if (auto last = find_cached_vegetation(stage.id, key)) return last;
    auto preview = load_or_compute(inputs, cache_dir / "vegetation" / to_path(stage.id + ".bin"));
    if (!preview) return detailed_library_failure("rendu", "végétation", preview.error());

    const std::scoped_lock replacing(last_lock_);
    last_id_ = stage.id;
    last_ = std::make_shared<VegetationPreview>(*std::move(preview));
    return last_;
}

SharedVegetation VegetationCache::find_cached_vegetation(std::string_view id, uint64_t key) {
    const std::scoped_lock lock(last_lock_);
    return last_ && last_id_ == id && last_->key == key ? last_ : nullptr;
}

std::shared_ptr<std::mutex> VegetationCache::stage_lock(const std::string& id) {
    const std::scoped_lock lock(stage_locks_lock_);
    std::shared_ptr<std::mutex>& kept = stage_locks_[id];
    if (!kept) kept = std::make_shared<std::mutex>();
    return kept;
}

std::optional<PreviewRouteState> VegetationCache::take_route(const RouteId& wanted) {
    std::optional<PreviewRouteState> taken;
    {
        const std::scoped_lock lock(route_lock_);
        taken.swap(route_);
        if (route_id_ == wanted) return taken;
    }
    return std::nullopt;  // another stage's route, freed outside the lock
}

void VegetationCache::keep_route(RouteId id, PreviewRouteState route) {
    std::optional<PreviewRouteState> replaced(std::move(route));
    const std::scoped_lock lock(route_lock_);
    route_id_ = std::move(id);
    route_.swap(replaced);
}

TextResult<VegetationPreview> VegetationCache::load_or_compute(const Inputs& inputs, const Path& cache_file) {
    const uint64_t key = inputs.key();
    if (const auto file = read_file(cache_file, max_cache_file_bytes)) {
        if (auto stored = preview_from_cache(*file, key)) return *std::move(stored);
    }
    MARL_TRY(const PreviewPlacement placed, place(inputs));
    println("végétation de {} : {} arbres, {} plantes, [{}, {}, {}] ms", inputs.stage.id, placed.trees.instances.size(),
            placed.plants.size(), placed.preparation_ms, placed.trees_ms, placed.ground_cover_ms);
    VegetationPreview preview = compute_vegetation(key, placed);
    if (const auto written = write_vegetation_cache(cache_file, preview); !written) {
        eprintln("végétation de {} : cache : {}", inputs.stage.id, written.error().text());
    }
    return preview;
}

TextResult<PreviewPlacement> VegetationCache::place(const Inputs& inputs) {
    retouche::RetouchesDocument edits;
    if (inputs.edits) {
        MARL_TRY(edits, inputs.edits->document);
    }
    const Stopwatch reading;
    // Only the stage's lock holder takes its route out, and it puts it back; a route that no request holds is kept
    // only while its stage is the last one placed, as routes can take gigabytes.
    RouteId wanted(inputs.stage.id, inputs.route_version);
    std::optional<PreviewRouteState> route = take_route(wanted);
    if (!route) {
        auto read = read_preview_route(inputs.stage.route_dir());
        if (!read) return std::unexpected(read.error().text());
        route = *std::move(read);
    }
    const auto reading_ms = to_int<uint64_t>(reading.seconds() * 1000);
    PreviewPlacement placed = place_preview_trees(*route, inputs.host, edits.retouches);
    placed.preparation_ms += reading_ms;
    keep_route(std::move(wanted), *std::move(route));
    return placed;
}

}  // namespace brix::app
