/*
 * Streams a file over HTTP into a partial file, going on from the bytes an earlier call left
 * there. download_file measures what is held, asks for the rest, and hands the reply to a Transfer
 * in the order head, body pieces, end. Both callbacks put their outcome in one shared result,
 * which is examined before the exchange's own, so a refusal made here is what the caller sees.
 */
#include "brix-update/transfer.hpp"

#include "marl-base/flushed_file.hpp"
#include "marl-base/number.hpp"

namespace brix::update {
namespace {

// The time allowed: for connecting and the reply's head, then for the body, at the slowest speed that we wait for.
constexpr uint64_t head_allowance_s = 80;
constexpr uint64_t body_allowance_s = 120;
constexpr uint64_t slowest_bytes_per_s = 100'000;

/// One reply on its way into the partial file.
struct Transfer {
    const Path& partial;
    uint64_t size = 0;
    uint64_t have = 0;
    std::optional<File> file;

    // Closes the file before removing it, since an open file may resist deletion, and hands the
    // failure back so that callers can return it directly. The next call then starts from zero.
    UpdateFailure start_afresh(UpdateFailure failure) {
        file.reset();
        std::ignore = remove_file(partial);
        return failure;
    }

    UpdateResult<> on_head(const HttpHead& head) {
        const bool resumes = head.status == 206 && have > 0;
        if (head.status == 416) return start_afresh(update_error("reprise", "reprise refusée par le serveur"));
        if (head.status != 200 && !resumes) return status_error(head.status);
        // With 400 of 1000 bytes held, the range must read "bytes 400-999/1000"; any other piece
        // would be appended in the wrong place.
        if (resumes && find_header(head.headers, "content-range") != format("bytes {}-{}/{}", have, size - 1, size)) {
            return start_afresh(update_error("reprise", "le serveur rend un autre morceau que celui demandé"));
        }
        // A 200 carries the whole file even when a range was asked for, so the count restarts and
        // the file is created anew below.
        if (!resumes) have = 0;

        const auto announced = find_header(head.headers, "content-length");
        // A missing length passes. An unreadable one differs from any number and is refused,
        // before the partial file is touched.
        if (announced && parse_u64(*announced) != size - have) {
            return update_error("taille", format("le serveur annonce {} octets, {} attendus", *announced, size - have),
                                {std::string(*announced), std::to_string(size - have)});
        }
        MARL_TRY(file, on_disk(partial, resumes ? File::append(partial) : create_temporary_file(partial)));
        return {};
    }

    UpdateResult<> on_body(ByteView bytes) {
        // The subtraction cannot wrap: a resumed size is at most `size`, and this test keeps
        // `have` within it.
        if (bytes.size() > size - have) return start_afresh(too_much_error());
        have += bytes.size();
        return on_disk(partial, file->write(bytes));
    }

    UpdateResult<> on_end(const Result<void, HttpError>& exchange) {
        if (!file) return network_error(exchange.error());
        // Flushed before the exchange is judged, so that the bytes that came before a cut can be
        // resumed.
        const auto flushed = on_disk(partial, file->flush_to_disk());
        if (!exchange && exchange.error().kind != HttpError::Kind::Cut) {
            return error_about("coupe", "téléchargement coupé : {}", exchange.error().message);
        }
        if (flushed && have < size) return update_error("coupe", "téléchargement coupé", {"connexion fermée"});
        return flushed;
    }
};

}  // namespace

UpdateResult<> download_file(UpdateAgent& agent, const std::string& address, const Path& partial, uint64_t size,
                             const std::function<void(uint64_t)>& on_progress) {
    if (service_origin(address) != agent.origin)
        return error_about("source", "fichier hors du service refusé : {}", address);

    // Only a plain file of one name is resumed: a link or a second name would take the bytes elsewhere too.
    const auto kept = link_info(partial);
    const bool resumable = kept && kept->kind == FileKind::File && kept->names == 1 && kept->size <= size;
    Transfer transfer{partial, size, resumable ? kept->size : 0};
    if (kept && !resumable) std::ignore = remove_file(partial);
    if (size == 0) return on_disk(partial, write_and_flush(partial, {}));
    // Nothing is left to ask for, and a range starting at the end could not be satisfied.
    if (transfer.have == size) return {};

    // With 100,000,000 bytes left this gives 80 + 120 + 1000 = 1200 seconds.
    const uint64_t allowed_s = head_allowance_s + body_allowance_s + (size - transfer.have) / slowest_bytes_per_s;
    HttpRequest request = service_request(address, static_cast<double>(allowed_s));
    if (transfer.have > 0) request.headers.emplace_back("Range", format("bytes={}-", transfer.have));

    UpdateResult<> so_far;
    const auto take_head = [&](const HttpHead& head) { return (so_far = transfer.on_head(head)).has_value(); };
    const auto take_body = [&](ByteView bytes) {
        so_far = transfer.on_body(bytes);
        on_progress(transfer.have);
        return so_far.has_value();
    };
    const auto exchange = agent.client.stream(request, {take_head, take_body});
    MARL_TRY(so_far);
    return transfer.on_end(exchange);
}

}  // namespace brix::update
