#pragma once

// The rows that make a stage selectable: its place lists its track, which names its level and its variant.
// Each is a copy of one of the game's with some fields replaced. After a failure the tables must not be written.

#include "marl-registry/regional_model.hpp"

namespace marl::registry {

struct AddedStage {
    std::string id;
    RegionalModel model;
};

/// One result a stage, in list order.
[[nodiscard]] Result<std::vector<AddedStage>> build_stage_rows(RegistryTables& tables,
                                                               std::span<const StageEntry> stages);

struct TestVariant {
    std::string id;
    std::string template_row;
    std::string name;
    std::string stage_name;
    std::optional<float> km{};
};

/// A stage made of an existing level, to try the menus without building one.
struct TestStage {
    std::string id;
    std::string level_path;
    std::string location;  ///< An existing place.
    std::string track_template;
    std::string name;
    std::vector<TestVariant> variants{};
};

[[nodiscard]] Result<> add_test_stage_rows(RegistryTables& tables, const TestStage& stage);

}  // namespace marl::registry
