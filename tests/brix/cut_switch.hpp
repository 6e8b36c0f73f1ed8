#pragma once

#include <gtest/gtest.h>

#include "marl-base/file_set.hpp"
#include "marl-base/platform/file_faults.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/container_set.hpp"
#include "marl-iostore/tests/fixtures.hpp"
#include "standin/codec/container.hpp"
#include "tests/support/must.hpp"

namespace marl::test {

/// The container set `name` in `folder`, its switch to a new one cut short once its journal stands, as a writer killed
/// then leaves it, with its table of contents still standing or already gone: the journal makes the new set the
/// committed one, which a reader would finish.
inline void cut_container_switch(const Path& folder, std::string_view name, bool toc_standing) {
    const FileSet set = iostore::container_file_set(name);
    must(create_folders(folder / "neuf"));
    for (uint64_t fail_at = 1; fail_at < 100; ++fail_at) {
        must(standin::codec::write_compressed_container_set(folder, name, iostore::game_mount_point,
                                                            iostore::add_samples));
        must(standin::codec::write_compressed_container_set(folder / "neuf", name, iostore::game_mount_point,
                                                            iostore::add_samples));
        auto replacement = must(begin_replacement(folder, set));
        for (const SetMember& member : set.members) must(replacement.copy(member.name, folder / "neuf" / member.name));
        arm_file_faults({.fail_at = fail_at, .and_after = true});
        const bool switched = std::move(replacement).switch_set().has_value();
        disarm_file_faults();
        const bool cut = file_set_state(folder, set) == SetState::Interrupted;
        if (cut && is_file(folder / format("{}.utoc", name)) == toc_standing) {
            must(remove_tree(folder / "neuf"));
            return;
        }
        ASSERT_TRUE(cut || !switched) << "no point of the switch left its journal";
        std::ignore = recover_file_set(folder, set);
    }
    FAIL() << "no point of the switch left its journal";
}

}  // namespace marl::test
