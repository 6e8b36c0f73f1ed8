/*
 * Expands run-length data by working on one body from both ends: `run_commands` pops commands from
 * the back and copies literals from the front, where new run bytes are taken too. When the body is
 * used up, the output must be exactly full. A body whose front is entropy-coded is first unpacked
 * and joined to its rest, so one loop serves both forms.
 */
#include "oarfish/entropy/rle.hpp"

#include <algorithm>

#include "oarfish/entropy/array.hpp"

namespace oarfish {
namespace {

constexpr size_t max_coded_prefix = 0x40000;
constexpr uint8_t set_run_byte = 1;

struct Command {
    size_t literals = 0;
    size_t run = 0;
};

// The body must not be empty, nor end in 1, which `run_commands` handles first: `word - 0x1FF`
// would wrap.
Decoded<Command> pop_command(Input& body) {
    const size_t high = body.back();
    // 0 is a one-byte command too, 15 literals and no run: the engine's containers are full of it.
    if (high >= 0x30 || high == 0) {
        body = body.first(body.size() - 1);
        return Command{15 - (high & 15), high >> 4};
    }
    if (body.size() < 2) return corrupt("rle: truncated command");
    // The last byte is the high half: a body ending in 0x00 0x09 gives 0x900, a run of 128, and
    // one ending in 0x00 0x02 gives 0x200, 64 literals.
    const size_t word = high << 8 | body[body.size() - 2];
    body = body.first(body.size() - 2);
    if (high >= 0x10) return Command{word & 0x3F, (word - 0x1000) >> 6};
    if (high >= 9) return Command{0, (word - 0x8FF) << 7};
    return Command{(word - 0x1FF) << 6, 0};
}

Decoded<> run_commands(Input body, Output output) {
    uint8_t run_byte = 0;
    while (!body.empty()) {
        if (body.back() == set_run_byte) {
            if (body.size() < 2) return corrupt("rle: missing literal for run byte");
            run_byte = body.front();
            body = body.subspan(1, body.size() - 2);
            continue;
        }
        MARL_TRY(const Command command, pop_command(body));
        if (command.literals > body.size()) return corrupt("rle: literal count beyond the data");
        if (command.literals + command.run > output.size()) return corrupt("rle: output overrun");
        std::fill_n(std::copy_n(body.data(), command.literals, output.data()), command.run, run_byte);
        body = body.subspan(command.literals);
        output = output.subspan(command.literals + command.run);
    }
    if (!output.empty()) return corrupt("rle: output size mismatch");
    return {};
}

}  // namespace

Decoded<> decode_rle_array(Input payload, Output output, int depth) {
    if (payload.empty()) return corrupt("rle: empty body");
    if (payload.size() == 1) {
        std::ranges::fill(output, payload[0]);
        return {};
    }
    if (payload[0] == 0) return run_commands(payload.subspan(1), output);

    // This call removes the coded prefix from `payload`, so only the rest is joined to it below.
    MARL_TRY(const EntropyArray prefix, decode_entropy_array(payload, max_coded_prefix, depth + 1));
    EntropyArray body;
    const Output joined = body.allocate(prefix.size() + payload.size());
    copy_into(payload, copy_into(prefix.bytes(), joined.data()));
    return run_commands(joined, output);
}

}  // namespace oarfish
