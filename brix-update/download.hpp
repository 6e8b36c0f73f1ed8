#pragma once

#include <functional>

#include "brix-update/check.hpp"

namespace brix::update {

struct DownloadProgress {
    uint64_t fichier = 0;  ///< from 1
    uint64_t nombre = 0;
    uint64_t octets = 0;
    uint64_t total = 0;
};

/// Asks the service again, fetches and verifies what its offer needs, and only then marks the update as ready.
/// An older version is fetched only with `ancienne`. The application's own files are not touched.
[[nodiscard]] UpdateResult<UpdateOffer> download_update(const UpdateContext& context, bool ancienne,
                                                        const std::function<void(DownloadProgress)>& on_progress);

/// Drops what was downloaded.
void abandon_update(const AppFolder& folder);

}  // namespace brix::update
