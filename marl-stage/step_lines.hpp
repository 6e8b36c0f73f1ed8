#pragma once

// The steps of a stage build, and the line that announces each of them: "étape 3/8 tuiles (12 s)". `brix stage`
// prints these lines; Stagewright reads them from a running build to show how far it has come.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marl::stage {

struct BuildStep {
    std::string_view name;
    uint32_t weight;  ///< the step's usual share of a build's time, in percent: what the page's progress bar adds up
};

/// In the order in which they run.
inline constexpr std::array<BuildStep, 8> build_step_list = {{
    {"sol", 40},
    {"hote", 1},
    {"arbres", 17},
    {"tuiles", 1},
    {"textures", 17},
    {"niveau", 19},
    {"vegetation", 1},
    {"notes", 4},
}};

/// The name of one of `build_step_list`: a name that is not in the list does not compile.
class StepName {
public:
    // Implicit both ways, so that a table of steps reads as its names.
    template <size_t size>
    consteval StepName(const char (&name)[size]) : name_(find(name)) {}
    constexpr operator std::string_view() const { return name_; }

private:
    static consteval std::string_view find(std::string_view name) {
        for (const BuildStep& step : build_step_list) {
            if (step.name == name) return step.name;
        }
        throw "not a name of build_step_list";
    }

    std::string_view name_;
};

/// "étape {number}/{count} {name} ({seconds} s)", the seconds since the build began, rounded.
[[nodiscard]] std::string step_line(size_t number, size_t count, std::string_view name, double seconds);

struct StepLine {
    uint32_t number = 0;  ///< from 1
    uint32_t count = 0;
    std::string name;
};

/// What a line that begins as `step_line` writes says. None for any other line, and for one whose numbers or name are
/// out of bounds: 1 ≤ number ≤ count ≤ 50, and a name of 1 to 20 lower-case ASCII letters.
[[nodiscard]] std::optional<StepLine> read_step_line(std::string_view line);

}  // namespace marl::stage
