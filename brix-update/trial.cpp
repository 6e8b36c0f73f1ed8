/*
 * Counts the starts of a newly installed version in a small JSON file until the version is
 * confirmed or refused. begin_trial writes a count of zero, first_start_trial raises it, and
 * confirm_first_start ends the trial. The journal file marks a trial as under way: without it, the
 * other files are leftovers to discard.
 */
#include "brix-update/trial.hpp"

#include "brix-update/relay_launch.hpp"

namespace brix::update {
namespace {

constexpr uint64_t max_trial_starts = 3;

}  // namespace

void begin_trial(const AppFolder& folder, const SwitchJournal& journal) {
    const Json trial =
        Json::object({{"de", journal.de}, {"vers", journal.vers}, {"lancements", 0}, {"date", unix_seconds()}});
    std::ignore = folder.write_file_atomic(folder.trial_file(), trial.text());
}

Result<void, std::string> first_start_trial(const AppFolder& folder) {
    if (!file_info(folder.journal_file())) {
        folder.discard({folder.trial_file(), folder.previous_file(), folder.backup_folder()});
        remove_relay_copies(folder);
        return {};
    }
    auto trial = read_state_file(folder.trial_file());
    if (!trial || !(trial->is_object() || trial->is_null())) return refuse("bascule interrompue");

    // Written before it is judged, so a start that crashes later still counts. Starts 1, 2 and 3
    // pass and the fourth is refused.
    const uint64_t starts = (*trial)["lancements"].as_u64().value_or(0) + 1;
    trial->set("lancements", starts);
    std::ignore = folder.write_file_atomic(folder.trial_file(), trial->text());
    if (starts <= max_trial_starts) return {};
    return refuse("la version {} ne s'ouvre pas ({} lancements)", (*trial)["vers"].as_string().value_or("?"), starts);
}

bool confirm_first_start(const AppFolder& folder) {
    const auto trial = read_state_file(folder.trial_file());
    // Removing the journal is what ends the trial, so it comes before the other files go; if it
    // fails, they all stay.
    if (!file_info(folder.journal_file()) || !trial || !folder.remove_path(folder.journal_file())) return false;

    const Json success = Json::object({{"de", (*trial)["de"]}, {"vers", (*trial)["vers"]}, {"date", unix_seconds()}});
    std::ignore = folder.write_file_atomic(folder.success_file(), success.text());
    folder.discard({folder.trial_file(), folder.previous_file(), folder.ready_file(), folder.failure_file(),
                    folder.backup_folder(), folder.staging_folder()});
    return true;
}

}  // namespace brix::update
