#include "marl-iostore/check.hpp"

#include <atomic>

#include "marl-base/parallel.hpp"

namespace marl::iostore {
namespace {

struct CheckJob {
    const Container& container;
    std::vector<std::string> errors;  ///< One an entry, empty for a sound chunk.
    std::atomic<size_t> next_entry = 0;
    std::atomic<uint64_t> bytes_read = 0;
    std::atomic<size_t> finished_workers = 0;
};

void check_worker(CheckJob& job) try {
    for (size_t entry = job.next_entry++; entry < job.errors.size(); entry = job.next_entry++) {
        if (const auto bytes = job.container.read_chunk(entry)) {
            job.bytes_read += bytes->size();
        } else {
            job.errors[entry] = format("{} : {}", to_string(job.container.toc.chunk_ids[entry]), bytes.error().text());
        }
    }
    ++job.finished_workers;
} catch (const std::exception&) {
    // Out of memory, most likely. The worker is not counted as finished.
}

}  // namespace

std::jthread start_thread(std::function<void()> body) { return std::jthread(std::move(body)); }

Result<CheckReport> check_chunks(const Container& container, const StartThread& start) {
    CheckJob job{container, std::vector<std::string>(container.toc.chunk_ids.size())};
    const size_t count = worker_count();
    try {
        std::vector<std::jthread> workers;
        while (workers.size() < count) workers.push_back(start([&] { check_worker(job); }));
    } catch (const std::system_error&) {
        // The workers that did start have been joined; the others are missing from the count.
    }
    if (job.finished_workers != count) return invalid("conteneur", "vérification interrompue");

    std::erase(job.errors, "");
    return CheckReport{job.bytes_read, std::move(job.errors)};
}

}  // namespace marl::iostore
