/*
 * Turns an envelope, which is a manifest's text and its signature, into an UpdateManifest whose
 * fields have been checked and bounded. read_envelope looks only at presence and length, so an
 * UpdateEnvelope is still unverified; verify_manifest does the rest. It checks the signature over
 * the raw text, then parses it and reads the destination, version, date, notes and files, and last
 * compares the paths with each other. The first failure ends the reading, and no partial manifest
 * is returned.
 */
#include "brix-update/manifest.hpp"

#include <algorithm>
#include <set>

#include "brix-update/path_rule.hpp"
#include "brix-update/signature.hpp"
#include "marl-base/text.hpp"

namespace brix::update {
namespace {

constexpr size_t max_manifest_bytes = 1 << 20;
constexpr size_t max_signature_bytes = 16384;
constexpr size_t max_notes = 16;
constexpr size_t max_note_bytes = 32768;
constexpr size_t max_files = 4096;
// Widened before the shift, because 4 << 30 is 4294967296, more than a 32-bit int can hold.
constexpr uint64_t max_file_bytes = uint64_t{4} << 30;
constexpr uint64_t max_total_bytes = uint64_t{16} << 30;

UpdateFailure bad_manifest(std::string message) { return update_error("manifeste", std::move(message)); }

// A member that is missing and one that is not text give the same error.
UpdateResult<std::string> text_member(const Json& document, std::string_view name) {
    const auto text = document[name].as_string();
    if (!text) return bad_manifest(format("champ « {} » absent", name));
    return std::string(*text);
}

/// What the manifest is for: the product, the platform and the channel.
UpdateResult<UpdateManifest> read_destination(const Json& document, std::string_view platform,
                                              std::optional<std::string_view> channel) {
    // The format comes first, since the meaning of the other members depends on it.
    MARL_TRY(const std::string form, text_member(document, "format"));
    if (form != "stagewright-maj/1") return bad_manifest("format inconnu");
    MARL_TRY(const std::string product, text_member(document, "produit"));
    if (product != product_name) return update_error("produit", "ce manifeste est celui d'un autre produit");

    UpdateManifest manifest;
    MARL_TRY(manifest.plateforme, text_member(document, "plateforme"));
    if (manifest.plateforme != platform) {
        return update_error("plateforme", format("manifeste pour {}, pas pour {}", manifest.plateforme, platform),
                            {manifest.plateforme});
    }
    MARL_TRY(manifest.canal, text_member(document, "canal"));
    // Without a channel to compare with, the manifest's own is kept as it is;
    // read_installed_envelope relies on that.
    if (channel && manifest.canal != *channel) {
        return update_error("canal", format("manifeste du canal {}, pas {}", manifest.canal, *channel),
                            {manifest.canal});
    }
    return manifest;
}

UpdateResult<std::map<std::string, std::string>> read_notes(const Json& notes) {
    std::map<std::string, std::string> by_language;
    // Notes after the first 16 are left out without being looked at, and do not make the manifest
    // fail.
    for (const auto& [language, note] : notes.members().first(std::min(notes.members().size(), max_notes))) {
        const auto text = note.as_string();
        if (!text) return bad_manifest("notes : texte attendu");
        // "fr" passes, "FR" and "fra" do not. The length of a note is counted in bytes, not
        // characters.
        if (language.size() != 2 || !std::ranges::all_of(language, is_lower) || text->size() > max_note_bytes) {
            return bad_manifest("notes : langue ou longueur");
        }
        by_language.emplace(language, *text);
    }
    return by_language;
}

UpdateResult<ManifestFile> read_file_entry(const Json& entry) {
    const auto chemin = entry["chemin"].as_string();
    if (!chemin) return bad_manifest("fichier sans chemin");
    const auto size = entry["taille"].as_u64();
    // An empty file is allowed, and so is one of exactly 4 GiB.
    if (!size || *size > max_file_bytes) return bad_manifest(format("{} : taille", *chemin));
    const std::string digest(entry["sha256"].as_string().value_or(""));
    // 32 bytes make 64 digits. Upper case is refused because file_matches compares the digest as
    // text with one in lower case, and because it also names the staged copy.
    if (digest.size() != 2 * sizeof(Sha256) || !from_hex(digest) || digest != ascii_lower(digest)) {
        return bad_manifest(format("{} : empreinte", *chemin));
    }
    return ManifestFile{std::string(*chemin), {*size, digest}};
}

UpdateResult<std::vector<ManifestFile>> read_files(const Json& list) {
    if (!list.is_array()) return bad_manifest("liste des fichiers absente");
    // An empty list is refused too, so a verified manifest has at least one file.
    if (list.size() == 0 || list.size() > max_files) return bad_manifest(format("de 1 à {} fichiers", max_files));
    std::vector<ManifestFile> files;
    uint64_t total = 0;
    for (const Json& entry : list.items()) {
        MARL_TRY(files.emplace_back(), read_file_entry(entry));
        total += files.back().content.taille;
        // Tested after each addition, so the sum stays far from overflowing: it is at most 16 GiB
        // before a file of at most 4 GiB is added. Four files of 4 GiB just pass, and one more
        // byte fails.
        if (total > max_total_bytes) return bad_manifest("taille totale démesurée");
    }
    return files;
}

/// In lower case, since that is how Windows tells names apart.
UpdateResult<> check_manifest_paths(std::span<const ManifestFile> files) {
    std::set<std::string> seen;
    std::set<std::string> folders;
    for (const auto& [chemin, content] : files) {
        if (!check_update_path(chemin)) {
            // The path has just broken the rule and may hold any bytes, so the message quotes it
            // escaped.
            return error_about("chemin", "chemin refusé dans le manifeste : « {} »", escaped_path(chemin));
        }
        const std::string path = ascii_lower(chemin);
        // "Bin/a.dll" and "bin/A.dll" are the same path here.
        if (!seen.insert(path).second)
            return error_about("chemin", "chemin en double dans le manifeste : « {} »", chemin);
        // Collects every folder above the file: "a/b/c.dll" adds "a" and "a/b", but not the whole
        // path.
        for (size_t end = path.find('/'); end != path.npos; end = path.find('/', end + 1))
            folders.insert(path.substr(0, end));
    }
    // This needs a second pass, since a file "data" may be listed before the "data/x" that makes
    // "data" a folder.
    for (const ManifestFile& file : files) {
        const std::string path = ascii_lower(file.chemin);
        if (folders.contains(path)) return error_about("chemin", "« {} » est à la fois un fichier et un dossier", path);
    }
    return {};
}

}  // namespace

// The match is exact, letter case included. The pointer leads into `fichiers` and is good only as
// long as that list is neither changed nor destroyed.
const ManifestFile* UpdateManifest::find(std::string_view chemin) const {
    const auto file = std::ranges::find(fichiers, chemin, &ManifestFile::chemin);
    return file == fichiers.end() ? nullptr : &*file;
}

UpdateResult<UpdateEnvelope> read_envelope(const Json& value) {
    const auto manifest = value["manifeste"].as_string();
    const auto signature = value["signature"].as_string();
    if (!manifest || !signature) return bad_manifest("enveloppe sans manifeste ni signature");
    // The lengths are bounded here, before the signature check has to go through the text.
    if (manifest->size() > max_manifest_bytes || signature->size() > max_signature_bytes) {
        return bad_manifest("manifeste ou signature trop long");
    }
    return UpdateEnvelope{std::string(*manifest), std::string(*signature)};
}

// Uses the member names that read_envelope looks for, so a stored envelope can be read back. The
// manifest stays a string, since its signature holds for that exact text.
Json envelope_to_json(const UpdateEnvelope& envelope) {
    return Json::object({{"manifeste", envelope.manifeste}, {"signature", envelope.signature}});
}

UpdateResult<UpdateManifest> verify_manifest(const UpdateEnvelope& envelope, std::span<const std::string> keys,
                                             std::string_view platform, std::optional<std::string_view> channel) {
    // Must stay first: nothing in the text is parsed or believed until one of the keys has vouched
    // for it.
    MARL_TRY(verify_signature(envelope.manifeste, envelope.signature, keys));
    const auto parsed = parse_json(envelope.manifeste);
    if (!parsed) return bad_manifest("manifeste illisible : " + parsed.error().words());
    const Json& document = *parsed;

    MARL_TRY(UpdateManifest manifest, read_destination(document, platform, channel));
    MARL_TRY(const std::string number, text_member(document, "version"));
    const auto version = parse_update_version(number);
    if (!version) return bad_manifest("numéro de version illisible");
    manifest.version = *version;
    const auto date = document["date"].as_u64();
    if (!date) return bad_manifest("date absente");
    manifest.date = *date;
    MARL_TRY(manifest.notes, read_notes(document["notes"]));
    MARL_TRY(manifest.fichiers, read_files(document["fichiers"]));
    // Comes last because duplicates and clashes between files and folders show only in the full
    // list.
    MARL_TRY(check_manifest_paths(manifest.fichiers));
    return manifest;
}

}  // namespace brix::update
