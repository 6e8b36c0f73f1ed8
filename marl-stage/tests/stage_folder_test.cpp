#include "marl-stage/stage_folder.hpp"

#include <gtest/gtest.h>

namespace marl::stage {
namespace {

/// Only the names that a stage's own set gives, which every build of that id writes, are of that stage.
TEST(StageFolder, KnowsTheFilesOfAStageByTheNamesItsSetGives) {
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"brix_s_col2_P.utoc", "col2"},
        {"brix_s_col2_P.ucas", "col2"},
        {"brix_s_col2_P.pak", "col2"},
        {".brix_s_col2_P.ucas.tmp", "col2"},
        {".brix_s_col2_P.utoc.tmp", "col2"},
        {".brix_s_col2_P.bascule", "col2"},
        {".brix_s_col2_P.bascule.tmp", "col2"},
        // Every stage's set holds the side files.
        {"objets.json", std::nullopt},
        {"menu.json.tmp", std::nullopt},
        // No id gives these.
        {"brix_s_Col2_P.utoc", std::nullopt},
        {"brix_s_col-2_P.utoc", std::nullopt},
        {"brix_s__P.utoc", std::nullopt},
        {"brix_s_P.utoc", std::nullopt},
        // Nor does a stage's set name these.
        {"brix_s_col2_P.utoc.tmp", std::nullopt},
        {".brix_s_col2_P.utoc", std::nullopt},
        {"brix_s_col2_P.bascule", std::nullopt},
        {"brix_s_col2_P.utoc.old", std::nullopt},
        {"brix_s_col2_P", std::nullopt},
        {"zz_brix_registry_9999_P.utoc", std::nullopt},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(stage_of_file(name), id) << name;
    EXPECT_EQ(stage_of_container("brix_s_brixstage_P"), "brixstage");
    EXPECT_EQ(stage_of_container("pakchunk0-Windows"), std::nullopt);
}

}  // namespace
}  // namespace marl::stage
