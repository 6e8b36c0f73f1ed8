/*
 * Asks the update service for an offer and holds it, or an update already downloaded, against the
 * files and the version in place. check_for_update sends the question and hands the reply's "maj"
 * member to prepare_offer, which verifies the envelope before any path of its manifest is looked
 * up on the disk. check_staged_update puts the stored envelope through the same verify_for, so
 * that an update is judged again when it is about to be applied. Both rely on changed_files to
 * tell which files differ.
 */
#include "brix-update/check.hpp"

#include <algorithm>
#include <set>

#include "brix-update/agent.hpp"
#include "marl-base/text.hpp"

namespace brix::update {
namespace {

constexpr double check_timeout_s = 60;
constexpr size_t max_reason_chars = 60;
constexpr size_t files_base_size_limit = 2000;

/// The service's reply, once it has said "ok".
UpdateResult<Json> ask_service(const UpdateContext& context) {
    MARL_TRY(UpdateAgent agent, make_update_agent(context.service_address));
    HttpRequest request = service_request(context.service_address, check_timeout_s);
    request.headers.emplace_back("Content-Type", "application/json");
    // The version sent is the one that version_in_place finds, which can be later than the one
    // built into the program.
    const Json question = Json::object({
        {"produit", product_name},
        {"plateforme", context.platform},
        {"canal", context.channel},
        {"version", version_text(version_in_place(context))},
    });
    request.body = question.text();

    const auto reply = agent.client.fetch(request, max_envelope_bytes);
    if (!reply) return network_error(reply.error());
    if (reply->status != 200) return status_error(reply->status);
    auto answer = parse_json(as_text(reply->body));
    if (!answer) return update_error("service", "réponse illisible : " + answer.error().words());
    // Anything but a true "ok" is a refusal, and a reason that is missing or not text is shown as
    // "?".
    if ((*answer)["ok"] != true) {
        const std::string_view reason = (*answer)["error"].as_string().value_or("?");
        return error_about("service", "le service répond : {}", first_chars(reason, max_reason_chars));
    }
    return *std::move(answer);
}

/// Such a manifest, and no other, is for this very program.
UpdateResult<UpdateManifest> verify_for(const UpdateContext& context, const UpdateEnvelope& envelope) {
    MARL_TRY(auto manifest, verify_manifest(envelope, context.update_keys, context.platform, context.channel));
    if (!manifest.find(context.exe_name))
        return error_about("manifeste", "le manifeste ne contient pas {}", context.exe_name);
    return manifest;
}

UpdateResult<UpdateOffer> prepare_offer(const UpdateContext& context, const Json& offered) {
    UpdateOffer offer;
    MARL_TRY(offer.envelope, read_envelope(offered));
    const auto base = offered["fichiers"].as_string();
    // The longest address accepted has 1999 bytes.
    if (!base || base->size() >= files_base_size_limit)
        return update_error("manifeste", "adresse des fichiers absente");
    offer.files_base = *base;
    MARL_TRY(offer.manifest, verify_for(context, offer.envelope));
    MARL_TRY(offer.changed, changed_files(context.app_folder, offer.manifest.fichiers));
    // Each content counts once, and not at all if its copy is already staged: two changed files
    // that share one digest of 10 bytes add 10, not 20.
    for (const auto& [chemin, content] : distinct_contents(offer.changed)) {
        if (!file_matches(context.app_folder.staged_copy(content), content)) offer.download_bytes += content.taille;
    }
    offer.order = compare_versions(offer.manifest.version, version_in_place(context));
    return offer;
}

}  // namespace

UpdateResult<std::optional<UpdateOffer>> check_for_update(const UpdateContext& context) {
    MARL_TRY(const Json answer, ask_service(context));
    // A null "maj" is a normal answer, so it gives an empty optional rather than an error.
    if (answer["maj"].is_null()) return std::nullopt;
    return prepare_offer(context, answer["maj"]);
}

UpdateResult<std::vector<ManifestFile>> changed_files(const AppFolder& folder, std::span<const ManifestFile> files) {
    std::vector<ManifestFile> changed;
    for (const ManifestFile& file : files) {
        // A path that is refused ends the whole comparison; it is not counted as a changed file.
        MARL_TRY(const Path target, folder.resolve_app_path(file.chemin));
        // A missing file, a link and a file of another size or digest all fail to match, and so
        // count as changed.
        if (!file_matches(target, file.content)) changed.push_back(file);
    }
    return changed;
}

std::vector<ManifestFile> distinct_contents(std::span<const ManifestFile> files) {
    std::vector<ManifestFile> distinct;
    std::set<std::string_view> digests;
    for (const ManifestFile& file : files) {
        // The set holds views into the strings of `files`, which stay put during the loop.
        // insert() reports true only for the first file with a digest.
        if (digests.insert(file.content.sha256).second) distinct.push_back(file);
    }
    return distinct;
}

UpdateResult<StagedUpdate> check_staged_update(const UpdateContext& context) {
    const AppFolder& folder = context.app_folder;
    const Json ready = read_envelope_file(folder.ready_file());
    const auto envelope = read_envelope(ready);
    if (!envelope) return update_error("relais", "aucune mise à jour prête");
    StagedUpdate staged{.envelope = *envelope, .ancienne = ready["ancienne"] == true};
    MARL_TRY(staged.manifest, verify_for(context, *envelope));

    // A failed comparison becomes an empty list, which the test below refuses just as it does an
    // update that changes nothing.
    const auto changed = changed_files(folder, staged.manifest.fichiers).value_or(std::vector<ManifestFile>());
    const auto has_copy = [&](const ManifestFile& file) {
        // Only presence and size are looked at here; stage_file compares the digest before it
        // gives a copy this name.
        const auto copy = file_info(folder.staged_copy(file.content));
        return copy && copy->size == file.content.taille;
    };
    // With 1.3 in place, a staged 1.2 is unwanted unless the ready file says "ancienne"; a staged
    // 1.3 is not, since only a negative order counts.
    const bool unwanted = compare_versions(staged.manifest.version, version_in_place(context)) < 0 && !staged.ancienne;
    if (changed.empty() || !std::ranges::all_of(changed, has_copy) || unwanted) {
        return update_error("relais", "copies incomplètes ou version plus ancienne non demandée");
    }
    return staged;
}

}  // namespace brix::update
