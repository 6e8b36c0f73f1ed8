#pragma once

#include "brix-update/context.hpp"

// What the service offers, and what has been downloaded, against what is in place. Nothing here changes a file.

namespace brix::update {

struct UpdateOffer {
    UpdateEnvelope envelope;
    UpdateManifest manifest;
    std::string files_base;             ///< the address before each file's path
    std::vector<ManifestFile> changed;  ///< those that the application's folder does not hold yet
    uint64_t download_bytes = 0;
    std::strong_ordering order = std::strong_ordering::equal;  ///< of its version against the one in place
};

/// Asks the service; none when it offers nothing.
[[nodiscard]] UpdateResult<std::optional<UpdateOffer>> check_for_update(const UpdateContext& context);

[[nodiscard]] UpdateResult<std::vector<ManifestFile>> changed_files(const AppFolder& folder,
                                                                    std::span<const ManifestFile> files);

/// The first file of each content: the others need no download of their own.
[[nodiscard]] std::vector<ManifestFile> distinct_contents(std::span<const ManifestFile> files);

struct StagedUpdate {
    UpdateEnvelope envelope;
    UpdateManifest manifest;
    bool ancienne = false;  ///< a step back that the user asked for
};

/// The downloaded update, if it may be applied: it verifies, has the running program, changes something, has all its
/// copies, and is not older than the version in place unless that was asked for. The error is the relay's refusal.
[[nodiscard]] UpdateResult<StagedUpdate> check_staged_update(const UpdateContext& context);

}  // namespace brix::update
