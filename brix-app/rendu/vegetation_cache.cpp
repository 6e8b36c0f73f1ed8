#include "brix-app/rendu/vegetation_cache.hpp"

#include "brix-app/library/edits.hpp"
#include "brix-app/library/set_version.hpp"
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
    // Another Stagewright on the same cache may be writing the stage's file too.
    return replace_shared_file(file, vegetation_cache_file(preview));
}

}  // namespace

/// All that a stage's vegetation depends on.
struct VegetationCache::Inputs {
    const StageFolder& stage;
    uint64_t route_set;  ///< `route_set_version`
    const std::optional<HostInformation>& host;
    const std::optional<StageEdits>& edits;

    [[nodiscard]] uint64_t key() const {
        const uint64_t hash = fnv1a(format("{}|{}|{}|", vegetation_format, route_set, host.has_value()));
        return edits ? fnv1a(edits->text, hash) : hash;
    }
};

LibraryResult<SharedVegetation> VegetationCache::current_vegetation(const InstalledGame& game, const Path& cache_dir,
                                                                    const StageFolder& stage) {
    for (uint32_t read = 1;; ++read) {
        MARL_TRY(const uint64_t route_set, readable_route_set(stage));
        // An edit list that stands but cannot be read is the user's to mend, as every other reader of it says.
        MARL_TRY(const auto edits, read_stage_edits(stage));
        const Inputs inputs{stage, route_set, host_.get([&] { return read_host_information(game); }), edits};
        const uint64_t key = inputs.key();
        if (auto last = find_cached_vegetation(stage.id, key)) return last;

        const std::shared_ptr<std::mutex> stage_work = stage_lock(stage.id);
        const std::scoped_lock working(*stage_work);
        // The request that held the lock may have been after the same one.
        if (auto last = find_cached_vegetation(stage.id, key)) return last;
        std::optional<std::string> route_text;
        auto preview =
            load_or_compute(inputs, cache_dir / to_path(vegetation_folder) / to_path(stage.id + ".bin"), route_text);
        if (!preview) {
            MARL_TRY(const bool again, changed_under_the_read(stage, route_set, read));
            if (again) continue;
            // Told of the text that the vegetation could not be made of, not of the file as it stands now.
            if (!route_text) {
                MARL_TRY(refuse_unopenable_route(stage));
                return detailed_library_failure("rendu", "végétation", preview.error());
            }
            MARL_TRY(refuse_damaged_route(stage, IoResult<std::string>(*std::move(route_text))));
            return unusable_route_error(preview.error());
        }

        const std::scoped_lock replacing(last_lock_);
        last_id_ = stage.id;
        last_ = std::make_shared<VegetationPreview>(*std::move(preview));
        return last_;
    }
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

size_t VegetationCache::most_routes_in_memory() const {
    const std::scoped_lock lock(route_lock_);
    return most_routes_;
}

/// The route kept, when it is the one wanted; otherwise none, once there is room to read it.
std::optional<PreviewRouteState> VegetationCache::borrow_route(const RouteId& wanted) {
    std::unique_lock lock(route_lock_);
    for (;;) {
        if (route_ && route_id_ == wanted) {
            ++routes_lent_;
            return std::exchange(route_, std::nullopt);
        }
        if (routes_lent_ + route_.has_value() < max_routes_in_memory) break;
        // No request holds the route kept: it makes room. Otherwise room comes only with a route given back.
        if (route_) {
            route_.reset();
        } else {
            route_given_back_.wait(lock);
        }
    }
    ++routes_lent_;
    most_routes_ = std::max(most_routes_, routes_lent_ + route_.has_value());
    return std::nullopt;
}

/// Keeps the route, if any, in place of the one kept.
void VegetationCache::give_back_route(RouteId id, std::optional<PreviewRouteState> route) {
    const std::scoped_lock lock(route_lock_);
    --routes_lent_;
    if (route) {
        route_id_ = std::move(id);
        route_ = std::move(route);
    }
    route_given_back_.notify_all();
}

TextResult<VegetationPreview> VegetationCache::load_or_compute(const Inputs& inputs, const Path& cache_file,
                                                               std::optional<std::string>& route_text) {
    const uint64_t key = inputs.key();
    if (const auto file = read_plain_file(cache_file, max_cache_file_bytes)) {
        if (auto stored = preview_from_cache(as_bytes(*file), key)) return *std::move(stored);
    }
    MARL_TRY(const PreviewPlacement placed, place(inputs, route_text));
    println("végétation de {} : {} arbres, {} plantes, [{}, {}, {}] ms", inputs.stage.id, placed.trees.instances.size(),
            placed.plants->size(), placed.preparation_ms, placed.trees_ms, placed.ground_cover_ms);
    VegetationPreview preview = compute_vegetation(key, placed);
    if (const auto written = write_vegetation_cache(cache_file, preview); !written) {
        eprintln("végétation de {} : cache : {}", inputs.stage.id, written.error().text());
    }
    return preview;
}

TextResult<PreviewPlacement> VegetationCache::place(const Inputs& inputs, std::optional<std::string>& route_text) {
    const std::span<const retouche::Retouche> edits =
        inputs.edits ? std::span<const retouche::Retouche>(inputs.edits->document.retouches)
                     : std::span<const retouche::Retouche>();
    const Stopwatch reading;
    // Only the stage's lock holder takes its route out, and it gives it back however this ends.
    struct Loan {
        VegetationCache& cache;
        RouteId id;
        std::optional<PreviewRouteState> route;
        bool placed = false;  ///< A placement cut short by an exception may have left the route's cache half made.
        ~Loan() { cache.give_back_route(std::move(id), placed ? std::move(route) : std::nullopt); }
    };
    RouteId wanted(inputs.stage.id, inputs.route_set);
    Loan loan{*this, wanted, borrow_route(wanted)};
    if (!loan.route) {
        auto read = read_preview_route(inputs.stage.route_dir(), route_text);
        if (!read) {
            // In the reader's words, which the route's refusal puts after the file's name.
            const auto* invalid = read.error().as<ReadError::Invalid>();
            return std::unexpected(invalid ? invalid->message : read.error().text());
        }
        loan.route = *std::move(read);
    }
    const auto reading_ms = to_int<uint64_t>(reading.seconds() * 1000);
    PreviewPlacement placed = place_preview_trees(*loan.route, inputs.host, edits);
    loan.placed = true;
    placed.preparation_ms += reading_ms;
    return placed;
}

}  // namespace brix::app
