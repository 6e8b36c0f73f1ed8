/*
 * Drives a stage's build from its inputs to a switched set of files. A fixed table lists the steps
 * and their tasks, which run in order over one `StageBuild` whose report is handed back. Around
 * that, `run_stage` opens a replacement of the set, fills the container, writes the side files
 * from the report and switches last. The first error ends the run, so a failed build never reaches
 * the switch.
 */
#include "marl-stage/stage.hpp"

#include "marl-base/text.hpp"
#include "marl-iostore/container_set.hpp"
#include "marl-stage/side_files.hpp"
#include "marl-stage/step_lines.hpp"
#include "marl-stage/steps/steps.hpp"

namespace marl::stage {
namespace {

using namespace steps;

/// A function of steps.hpp, which the build calls with the records that its parameters name.
class Task {
public:
    // Implicit on purpose, so that the table can list plain function names. `Parts` is deduced
    // from the task's signature, and the lambda hides it, which lets tasks with different
    // parameters share one vector.
    template <class... Parts>
    Task(Result<> (*task)(Parts...)) : run_([task](StageBuild& build) { return run_task(build, task); }) {}

    [[nodiscard]] Result<> operator()(StageBuild& build) const { return run_(build); }

private:
    std::function<Result<>(StageBuild&)> run_;
};

// Tasks run in the order listed, and later ones read records that earlier ones fill. A step added
// to the table needs an entry in `build_step_list` too, or the assertion on the sizes fails.
struct Step {
    StepName name;
    std::vector<Task> tasks;
};

// clang-format off
const Step build_steps[] = {
    {"sol",        {shape_ground}},

    {"hote",       {place_in_host,
                    make_colliders}},

    {"arbres",     {grow_trees,
                    grow_ground_cover,
                    place_start_finish,
                    edit_objects,
                    gather_crowds}},

    {"tuiles",     {begin_ground_photo,
                    raise_far_land,
                    take_terrain,
                    cut_ground_tiles}},

    {"textures",   {write_ground,
                    line_far_forests}},

    {"niveau",     {sort_into_cells,
                    clone_host_level}},

    {"vegetation", {write_ground_cover,
                    write_furniture,
                    write_crowds,
                    check_level}},

    {"notes",      {measure_stage,
                    draw_menu_images,
                    write_pacenotes}},
};
// clang-format on
static_assert(std::size(build_steps) == build_step_list.size());

}  // namespace

std::string stage_container_name(std::string_view id) {
    return format("{}{}_P", stage_container_prefix, ascii_lower(id));
}

Result<StageReport> build_stage(const StageInputs& inputs, iostore::ContainerWriter& writer) {
    StageBuild build{inputs, writer};
    size_t number = 0;
    for (const Step& step : build_steps) {
        // `number` advances only when there is a listener, which is its sole use. With the eight
        // steps of the table it hears 1 of 8 up to 8 of 8.
        if (inputs.on_step) inputs.on_step(++number, std::size(build_steps), step.name);
        for (const Task& task : step.tasks) MARL_TRY(task(build));
    }
    // The report is a member of the local build, so without the explicit move it would be copied.
    return std::move(build.report);
}

FileSet stage_file_set(std::string_view id) {
    const std::string name = stage_container_name(id);
    std::vector<SetMember> members = iostore::container_set_members(name);
    // The table of contents, last of the container's, goes after the side files.
    const std::vector<SetMember> side_files = side_file_members();
    // Inserting before the last member gives .ucas, .pak, "objets.json", "menu.json", .utoc.
    members.insert(members.end() - 1, side_files.begin(), side_files.end());
    return {name, members, {name + ".utoc"}};
}

Result<StageReport> run_stage(const Path& folder, const StageInputs& inputs) {
    MARL_TRY(const Folder held, in_writing_to(folder, Folder::open(folder)));
    return run_stage(held, inputs);
}

Result<StageReport> run_stage(const Folder& folder, const StageInputs& inputs) {
    StageReport report;
    // The writer's callback returns no report, so it leaves it in the local above. The side files
    // therefore have to be written after the container.
    const auto fill = [&](iostore::ContainerWriter& writer) -> Result<> {
        MARL_TRY(report, build_stage(inputs, writer));
        return {};
    };
    const std::string name = stage_container_name(inputs.id);
    MARL_TRY(SetReplacement replacement, begin_replacement(folder, stage_file_set(inputs.id)));
    MARL_TRY(iostore::write_container_files(replacement, name, iostore::game_mount_point, fill));
    MARL_TRY(write_side_files(replacement, report, inputs.route.origin));
    MARL_TRY(std::move(replacement).switch_set());
    return report;
}

}  // namespace marl::stage
