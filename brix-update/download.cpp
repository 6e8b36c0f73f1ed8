/*
 * Brings the files of an offer into the staging folder, then writes the ready file that declares
 * them complete. download_update asks the service, discards the old ready file, lets stage_files
 * fetch each distinct content through stage_file, and writes the new ready file last. That order
 * must stay: an early ready file would vouch for copies that are not there yet.
 */
#include "brix-update/download.hpp"

#include <set>

#include "brix-update/transfer.hpp"

namespace brix::update {
namespace {

/// A second attempt, from the start, follows a refused resume or a wrong digest: the part kept may be what is bad.
UpdateResult<> stage_file(const AppFolder& folder, UpdateAgent& agent, const std::string& files_base,
                          const ManifestFile& file, const std::function<void(uint64_t)>& on_progress) {
    const Path staged = folder.staged_copy(file.content);
    if (file_matches(staged, file.content)) return {};
    const Path partial = with_suffix(staged, ".part");
    // The path rule allows no byte that an address would have to escape.
    const std::string address = files_base + file.chemin;
    for (const bool is_last_attempt : {false, true}) {
        const auto fetched = download_file(agent, address, partial, file.content.taille, on_progress);
        // Only a refused resume on the first attempt goes on to the second. Any other error
        // returns at once and leaves the partial file where it is.
        if (!fetched && (is_last_attempt || fetched.error().code != "reprise")) return fetched;
        // The digest is checked before the rename, so a file gets its final name only once its
        // content has matched.
        if (fetched && file_matches(partial, file.content)) return folder.rename_with_retries(partial, staged);
        folder.discard({partial});
    }
    return error_about("empreinte", "{} : empreinte fausse, fichier refusé", file.chemin);
}

void remove_other_copies(const AppFolder& folder, std::span<const ManifestFile> files) {
    std::set<Path> wanted;
    // Only final names are wanted, so leftover ".part" files go too, as do the copies of earlier
    // offers.
    for (const ManifestFile& file : files) wanted.insert(folder.staged_copy(file.content));
    for (const Path& entry : list_folder(folder.staging_folder()).value_or(std::vector<Path>())) {
        if (!wanted.contains(entry)) folder.discard({entry});
    }
}

UpdateResult<> stage_files(const UpdateContext& context, const UpdateOffer& offer,
                           const std::function<void(DownloadProgress)>& on_progress) {
    MARL_TRY(UpdateAgent agent, make_update_agent(context.service_address));
    const std::vector<ManifestFile> files = distinct_contents(offer.changed);
    DownloadProgress done{.nombre = files.size()};
    // This total includes contents that are already staged, unlike the offer's download_bytes.
    for (const ManifestFile& file : files) done.total += file.content.taille;

    for (const ManifestFile& file : files) {
        ++done.fichier;
        // `bytes` counts within the current file only. With files of 10 and 30 bytes, 5 bytes into
        // the second are reported as file 2 of 2, 15 of 40.
        const auto report = [&](uint64_t bytes) {
            on_progress({done.fichier, done.nombre, done.octets + bytes, done.total});
        };
        MARL_TRY(stage_file(context.app_folder, agent, offer.files_base, file, report));
        done.octets += file.content.taille;
        on_progress(done);
    }
    remove_other_copies(context.app_folder, files);
    return {};
}

}  // namespace

UpdateResult<UpdateOffer> download_update(const UpdateContext& context, bool ancienne,
                                          const std::function<void(DownloadProgress)>& on_progress) {
    MARL_TRY(auto offer, check_for_update(context));
    if (!offer) return update_error("a-jour", "aucune version à télécharger");
    // An equal version passes; only a step back needs `ancienne`.
    if (offer->order < 0 && !ancienne) {
        return error_about("ancienne", "la version proposée ({}) est plus ancienne que celle en place",
                           version_text(offer->manifest.version));
    }

    const AppFolder& folder = context.app_folder;
    MARL_TRY(folder.make_folder(folder.staging_folder()));
    folder.discard({folder.ready_file()});
    MARL_TRY(stage_files(context, *offer, on_progress));

    Json ready = envelope_to_json(offer->envelope);
    // Records what the offer is, not what the caller allowed: a newer version fetched with
    // `ancienne` is stored as false. check_staged_update reads this back.
    ready.set("ancienne", offer->order < 0);
    MARL_TRY(folder.write_file_atomic(folder.ready_file(), ready.text()));
    return *std::move(offer);
}

void abandon_update(const AppFolder& folder) { folder.discard({folder.ready_file(), folder.staging_folder()}); }

}  // namespace brix::update
