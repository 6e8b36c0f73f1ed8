#include "marl-iostore/check.hpp"

#include <atomic>
#include <set>

#include "marl-base/naming.hpp"
#include "marl-base/parallel.hpp"
#include "marl-iostore/container_header.hpp"
#include "marl-iostore/container_writer.hpp"

namespace marl::iostore {
namespace {

struct CheckJob {
    const Container& container;
    std::vector<std::string> errors;  ///< One an entry, empty for a sound chunk.
    std::optional<size_t> header_entry;
    std::atomic<size_t> next_entry = 0;
    std::atomic<uint64_t> bytes_read = 0;
    std::atomic<size_t> finished_workers = 0;
};

std::string entry_error(const Container& container, size_t entry, const ReadError& error) {
    return format("{} : {}", to_string(container.toc.chunk_ids[entry]), error.text());
}

/// The container's first header, which its copy and the game's readers take, must read as one. One of a version that
/// is not read here is no damage: older games write them.
Result<> check_header(const Container& container, ByteView bytes) {
    const auto header = parse_container_header(bytes);
    if (header || header.error().as<ReadError::Unsupported>()) return {};
    return reading(container_word, container.ucas_path, Result<>(std::unexpected(header.error())));
}

void check_worker(CheckJob& job) try {
    for (size_t entry = job.next_entry++; entry < job.errors.size(); entry = job.next_entry++) {
        auto bytes = job.container.read_chunk(entry);
        Result<> read = bytes ? Result<>() : Failure(bytes.error());
        if (bytes && entry == job.header_entry) read = check_header(job.container, *bytes);
        if (bytes) job.bytes_read += bytes->size();
        if (!read) job.errors[entry] = entry_error(job.container, entry, read.error());
    }
    ++job.finished_workers;
} catch (const std::exception&) {
    // Out of memory, most likely. The worker is not counted as finished.
}

/// What the readers of the table refuse in it, whose chunks may all read: an id that an earlier entry has, which a
/// copy's writer refuses, and a file path that no directory index is built with. One an entry, in `errors`; a file
/// that leads beyond the table, which a read of it refuses, in `beyond`.
void check_table(const Container& container, std::vector<std::string>& errors, std::vector<std::string>& beyond) {
    const Toc& toc = container.toc;
    const auto refuse = [&](size_t entry, Result<> refused) {
        if (errors[entry].empty()) errors[entry] = entry_error(container, entry, refused.error());
    };
    std::set<ChunkId> ids;
    for (size_t entry = 0; entry < toc.chunk_ids.size(); ++entry) {
        if (!ids.insert(toc.chunk_ids[entry]).second) {
            refuse(entry,
                   reading(container_word, container.utoc_path, Result<>(added_twice_error(toc.chunk_ids[entry]))));
        }
    }
    if (!toc.directory) return;
    const std::string_view mount_point = toc.directory->mount_point;
    for (const IndexedFile& file : toc.directory->files()) {
        if (file.entry >= toc.chunk_ids.size()) {
            const Result<> refused = invalid("toc index", "{}", file.entry);
            beyond.push_back(
                format("{} : {}", file.path, reading(container_word, container.utoc_path, refused).error().text()));
            continue;
        }
        if (auto path = check_index_path(mount_point, std::string_view(file.path).substr(mount_point.size())); !path) {
            refuse(file.entry, reading(container_word, container.utoc_path, std::move(path)));
        }
    }
}

}  // namespace

std::jthread start_thread(std::function<void()> body) { return std::jthread(std::move(body)); }

Result<CheckReport> check_chunks(const Container& container, const StartThread& start) {
    CheckJob job{container, std::vector<std::string>(container.toc.chunk_ids.size()),
                 container.toc.find_first(ChunkType::ContainerHeader)};
    const size_t count = worker_count();
    try {
        std::vector<std::jthread> workers;
        while (workers.size() < count) workers.push_back(start([&] { check_worker(job); }));
    } catch (const std::system_error&) {
        // The workers that did start have been joined; the others are missing from the count.
    }
    if (job.finished_workers != count) return invalid("conteneur", "vérification interrompue");

    std::vector<std::string> beyond;
    check_table(container, job.errors, beyond);
    std::erase(job.errors, "");
    job.errors.insert(job.errors.end(), beyond.begin(), beyond.end());
    return CheckReport{job.bytes_read, std::move(job.errors)};
}

}  // namespace marl::iostore
