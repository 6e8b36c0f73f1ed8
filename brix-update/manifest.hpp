#pragma once

#include <map>
#include <optional>
#include <span>

#include "brix-update/digest.hpp"
#include "brix-update/error.hpp"
#include "brix-update/version.hpp"

namespace brix::update {

inline constexpr std::string_view product_name = "stagewright";
/// Of an envelope as a file or inside the service's reply.
inline constexpr uint64_t max_envelope_bytes = 2 << 20;

/// A manifest as it travels and is stored: the very bytes that were signed, beside their signature.
struct UpdateEnvelope {
    std::string manifeste;
    std::string signature;
};

struct ManifestFile {
    std::string chemin;
    Content content;
};

struct UpdateManifest {
    std::string plateforme;
    std::string canal;
    UpdateVersion version;
    uint64_t date = 0;
    std::map<std::string, std::string> notes;  ///< by language
    std::vector<ManifestFile> fichiers;

    /// The entry of exactly that path, or null.
    [[nodiscard]] const ManifestFile* find(std::string_view chemin) const;
};

[[nodiscard]] UpdateResult<UpdateEnvelope> read_envelope(const Json& value);
[[nodiscard]] Json envelope_to_json(const UpdateEnvelope& envelope);

/// The only way to a manifest: nothing is read of it until its signature holds. Without a `channel`, either will do.
[[nodiscard]] UpdateResult<UpdateManifest> verify_manifest(const UpdateEnvelope& envelope,
                                                           std::span<const std::string> keys, std::string_view platform,
                                                           std::optional<std::string_view> channel);

}  // namespace brix::update
