#pragma once

#include "marl-stage/report.hpp"

namespace brix {

/// What the build did, from the placement to the name of the new level.
void print_stage_report(const marl::stage::StageReport& report);

/// What became of the user's edits.
void print_edit_tally(const marl::stage::EditTally& tally);

}  // namespace brix
