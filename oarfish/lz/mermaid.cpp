// Mermaid: byte-aligned throughout, with 16-bit near offsets and, for the rest, offsets from the start of a piece.

#include <algorithm>
#include <vector>

#include "oarfish/lz/copy.hpp"
#include "oarfish/lz/offsets.hpp"

namespace oarfish {
namespace {

// Decodes one sub-chunk as one or two pieces of at most 64 KiB, each with its own commands and far
// offsets. `decode_mermaid` reads the arrays in payload order, and what is left over becomes the
// length bytes. `run_piece` alternates between `run_plain_commands`, which takes a row of ordinary
// commands with few tests, and a careful path for one command at a time. Literals, near offsets,
// length bytes and the last distance carry on from the first piece into the second, and the three
// lists must be empty at the end.
constexpr size_t piece_size = 0x10000;
constexpr size_t near_offsets_are_coded = 0xFFFF;
constexpr size_t far_count_follows = 0xFFF;
constexpr size_t first_wide_far_offset = 0xC00000;

enum Command : unsigned { LongLiterals = 0, LongNearMatch = 1, LongFarMatch = 2, FirstShortCommand = 24 };

/// One of the halves of a sub-chunk.
struct Piece {
    Input commands;
    std::vector<size_t> far_offsets;
};

/// What runs on from the first piece into the second.
struct State {
    Writer out;
    Literals literals;
    ListReader<uint16_t> near_offsets;
    Input length_bytes;
    size_t distance = initial_distance;
};

Decoded<PaddedList<uint16_t>> combine_near_offsets(Input& payload, size_t limit) {
    MARL_TRY(const EntropyArray high, decode_entropy_array(payload, limit));
    MARL_TRY(const EntropyArray low, decode_entropy_array(payload, limit));
    if (high.size() != low.size()) return corrupt("mermaid: near offset arrays differ in length");
    PaddedList<uint16_t> list(high.size());
    std::ranges::transform(high.bytes(), low.bytes(), list.values().begin(),
                           [](unsigned a, unsigned b) { return static_cast<uint16_t>(a << 8 | b); });
    return list;
}

Decoded<PaddedList<uint16_t>> read_near_offsets(Input& payload, size_t limit) {
    MARL_TRY(const size_t count, take_little_endian(payload, 2));
    if (count == near_offsets_are_coded) return combine_near_offsets(payload, limit);
    MARL_TRY(const Input bytes, take(payload, 2 * count));
    PaddedList<uint16_t> list(count);
    std::memcpy(list.values().data(), bytes.data(), bytes.size());
    return list;
}

/// `history` is the number of window bytes before the first piece.
Decoded<> read_far_offsets(Input& payload, std::span<Piece> pieces, size_t history) {
    MARL_TRY(const size_t header, take_little_endian(payload, 3));
    // A header of 0x002FFF gives the first piece 2 offsets and, as 0xFFF is an escape, takes the
    // count of the second from the next two bytes.
    std::array<size_t, 2> counts{header >> 12, header & 0xFFF};
    for (size_t& count : counts) {
        if (count == far_count_follows) {
            MARL_TRY(count, take_little_endian(payload, 2));
        }
    }
    if (pieces.size() == 1 && counts[1] != 0) {
        return corrupt("mermaid: second far-offset list in a single-piece sub-chunk");
    }

    for (size_t piece = 0; piece < pieces.size(); ++piece) {
        // Far offsets count back from the start of their piece, so those of the second piece may
        // reach 64 KiB further than those of the first.
        const size_t bound = history + piece * piece_size;
        for (size_t i = 0; i < counts[piece]; ++i) {
            MARL_TRY(size_t offset, take_little_endian(payload, 3));
            // From 0xC00000 on, a fourth byte adds steps of 0x400000: 0xC00001 with a high byte of
            // 1 gives 0x1000001. With a smaller bound no such byte is read, and the offset fails
            // the test below.
            if (offset >= first_wide_far_offset && bound >= first_wide_far_offset - 1) {
                MARL_TRY(const size_t high, take_little_endian(payload, 1));
                offset += high << 22;
            }
            if (offset > bound) return corrupt("mermaid: far offset beyond the window");
            pieces[piece].far_offsets.push_back(offset);
        }
    }
    return {};
}

// A first byte up to 251 is the length itself. From 252 on, two more bytes count in fours: 252, 1,
// 0 gives 252 + 1 * 4 = 256.
[[gnu::always_inline]] inline Decoded<size_t> read_length(Input& bytes) {
    const size_t size = !bytes.empty() && bytes[0] > 251 ? 3 : 1;
    const auto value = take_little_endian(bytes, size);
    if (!value) return corrupt("mermaid: length bytes exhausted");
    return *value % 256 + *value / 256 * 4;
}

/// Takes the next near offset as the distance when `wanted`.
[[gnu::always_inline]] inline Decoded<> take_near_offset(State& state, bool wanted) {
    state.distance = select(wanted, *state.near_offsets.at, state.distance);
    state.near_offsets.at += wanted;
    if (state.near_offsets.at > state.near_offsets.end) [[unlikely]]
        return corrupt("mermaid: near offsets exhausted");
    return {};
}

/// A short command is, from the top: keep the distance (1 bit), the match length (4) and the literal count (3).
template <bool delta>
[[gnu::always_inline]] inline Decoded<> run_short_command(State& state, unsigned command) {
    // Delta literals need the distance of the command before, so they are copied before a near
    // offset may replace it.
    MARL_TRY(copy_literals<delta>(state.out, state.literals, command % 8, state.distance));
    MARL_TRY(take_near_offset(state, command < 0x80));
    return copy_match(state.out, state.distance, (command >> 3) % 16);
}

/// Runs the short commands at the front of `commands` and returns their number. This is where the time goes: a short
/// command stays within one word of literals and two of match, so one test up front bounds a whole row of them.
/// It stops before anything unusual, which `run_short_command` then accepts or refuses.
template <bool delta>
[[gnu::always_inline]] inline size_t run_plain_commands(State& state, Input commands) {
    auto& [out, literals, near_offsets, length_bytes, distance] = state;
    // Each command is counted at its worst: three words of output, one word of literals, and a
    // near offset even if it keeps the distance. Commands beyond the limit are left to the careful
    // path or to the next call, which works out a new limit.
    const size_t limit =
        std::min({commands.size(), out.room() / (3 * word_size), literals.left() / word_size, near_offsets.left()});
    if (distance < word_size) return 0;
    for (size_t done = 0; done < limit; ++done) {
        const size_t command = commands[done];
        const size_t count = command % 8;
        const size_t is_new = 1 - command / 0x80;
        const size_t next_distance = select(is_new, *near_offsets.at, distance);
        // All tests come before the first write, so a refused command can be run again from its
        // start. The history does not yet include this command's literals, so a match that is
        // valid only thanks to them is also left to `run_short_command`.
        if (command < FirstShortCommand || next_distance < word_size || next_distance > out.history()) return done;

        copy_literal_word<delta>(out.at, literals.at, distance);
        literals.at += count;
        out.at += count;
        near_offsets.at += is_new;
        distance = next_distance;
        // Writes two words whatever the length, but the cursor moves by the true 0 to 15 bytes, so
        // later output covers the surplus.
        copy_two_words(out.at, out.at - distance);
        out.at += (command >> 3) % 16;
    }
    return limit;
}

/// `origin` is the piece's first byte, which far offsets count back from.
template <bool delta>
Decoded<> run_piece(State& shared_state, const Piece& piece, const uint8_t* origin) {
    State state = shared_state;  // A local copy stays in registers; output bytes could alias the original.
    ListReader<size_t> far_offsets(piece.far_offsets);

    for (size_t next = 0;;) {
        next += run_plain_commands<delta>(state, piece.commands.subspan(next));
        if (next == piece.commands.size()) break;
        const unsigned command = piece.commands[next++];
        if (command >= FirstShortCommand) {
            MARL_TRY(run_short_command<delta>(state, command));
            continue;
        }
        MARL_TRY(const size_t length, command <= LongFarMatch ? read_length(state.length_bytes) : command);
        if (command == LongLiterals) {
            MARL_TRY(copy_literals<delta>(state.out, state.literals, length + 64, state.distance));
        } else if (command == LongNearMatch) {
            MARL_TRY(take_near_offset(state, true));
            MARL_TRY(copy_match(state.out, state.distance, length + 91));
        } else {
            if (far_offsets.empty()) return corrupt("mermaid: far offsets exhausted");
            // The stored offset counts back from `origin`, so the output since then is added: 100
            // bytes into the piece, an offset of 50 is a distance of 150. Only an offset of 0 at
            // the piece's very first byte gives 0.
            state.distance = static_cast<size_t>(state.out.at - origin) + *far_offsets.at++;
            if (state.distance == 0) return corrupt("mermaid: far match source outside the window");
            // Far match lengths run on without a gap: commands 3 to 23 are their own length and
            // give 8 to 28, and the form with length bytes starts at 29.
            MARL_TRY(copy_match(state.out, state.distance, length + (command == LongFarMatch ? 29 : 5)));
        }
    }
    MARL_TRY(copy_literals<delta>(state.out, state.literals, state.out.room(), state.distance));
    if (!far_offsets.empty()) return corrupt("mermaid: unused far offsets");
    // Reached only on success, so that the second piece goes on from these cursors and this
    // distance.
    shared_state = state;
    return {};
}

}  // namespace

Decoded<> decode_mermaid(Input payload, const SubChunk& sub_chunk) {
    const size_t size = sub_chunk.size();
    MARL_TRY(const EntropyArray literals, decode_entropy_array(payload, size));
    MARL_TRY(const EntropyArray commands, decode_entropy_array(payload, size));

    const size_t piece_count = size > piece_size ? 2 : 1;
    // The number of commands in the first piece. A single piece takes them all, which leaves the
    // second `Piece` empty.
    MARL_TRY(const size_t split, piece_count == 2 ? take_little_endian(payload, 2) : commands.size());
    if (split > commands.size()) return corrupt("mermaid: command split beyond the command array");
    std::array pieces{Piece{commands.bytes().first(split), {}}, Piece{commands.bytes().subspan(split), {}}};

    MARL_TRY(const auto near_offsets, read_near_offsets(payload, size / 2));
    const auto history = static_cast<size_t>(sub_chunk.first - sub_chunk.window);
    MARL_TRY(read_far_offsets(payload, {pieces.data(), piece_count}, history));

    State state{{sub_chunk.window, sub_chunk.start, sub_chunk.end},
                Literals(literals.bytes()),
                ListReader<uint16_t>(near_offsets.values()),
                payload};
    const auto run = sub_chunk.mode == 0 ? run_piece<true> : run_piece<false>;
    for (size_t i = 0; i < piece_count; ++i) {
        // The end moves up piece by piece, so that the closing literals of the first piece stop at
        // the border: 100000 bytes end at 65536 and then at 100000.
        state.out.end = sub_chunk.first + std::min(size, (i + 1) * piece_size);
        MARL_TRY(run(state, pieces[i], sub_chunk.first + i * piece_size));
    }

    if (!state.literals.empty()) return corrupt("mermaid: unused literals");
    if (!state.near_offsets.empty()) return corrupt("mermaid: unused near offsets");
    if (!state.length_bytes.empty()) return corrupt("mermaid: unused length bytes");
    return {};
}

}  // namespace oarfish
