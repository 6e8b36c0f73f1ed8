#pragma once

#include "brix-update/download.hpp"
#include "standin/update/service.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace brix::update {

using namespace marl::test;
using standin::ReleaseFiles;

/// An application's folder at version 1.0.0, placed by an earlier update, and the service that it trusts.
struct Installation {
    explicit Installation(standin::UpdateService& service);

    [[nodiscard]] UpdateResult<UpdateOffer> download(bool ancienne = false) const;

    /// Every file of the application, outside "maj".
    [[nodiscard]] ReleaseFiles files() const { return must(standin::read_release(root.path())); }

    TempFolder root;
    FakeClock clock;
    UpdateContext context;
    AppFolder& folder = context.app_folder;
};

/// From the first to the second, one file is kept, two change, one goes, and two with one content come.
extern const ReleaseFiles old_release;
extern const ReleaseFiles new_release;

}  // namespace brix::update
