/*
 * Checks the chunks of one container, then prints a summary with the reading speed and the first
 * errors. Errors found in chunks make the command fail, but only after the summary is out.
 */
#include "marl-iostore/check.hpp"

#include <algorithm>

#include "brix/commands.hpp"
#include "brix/level_output.hpp"
#include "brix/size_text.hpp"
#include "marl-base/clock.hpp"

namespace brix {

constexpr size_t max_errors_shown = 20;

Result<> cmd_check(Arguments arguments, std::string_view /*usage*/) {
    MARL_TRY(const auto container, iostore::Container::open(to_path(arguments[0])));
    // Started once the container is open, so the speed covers the check alone.
    const Stopwatch stopwatch;
    MARL_TRY(const auto report, iostore::check_chunks(container));
    const double seconds = stopwatch.seconds();

    const auto& hashes = container.toc.meta_hashes;
    const auto hashed = std::ranges::count_if(hashes, [](const auto& hash) { return hash != iostore::no_hash; });
    const size_t error_count = report.errors.size();
    println("{} morceaux, {} relus en {:.1f} s ({:.0f} Mo/s), {} avec empreinte, {} erreurs", hashes.size(),
            format_mo(report.bytes_read), seconds, mebibytes(report.bytes_read) / seconds, hashed, error_count);
    // Only the list is cut: with 25 errors, 20 are shown while the summary and the failure still
    // say 25.
    for (size_t i = 0; i < std::min(error_count, max_errors_shown); ++i) println("  {}", report.errors[i]);
    if (error_count > 0) return invalid("conteneur", "{} morceaux en erreur", error_count);
    return {};
}

}  // namespace brix
