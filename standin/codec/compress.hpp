#pragma once

// An encoder for the game's block formats, so that the decoder and the stand-in game have something to read.
// It shares no code with the decoder, and aims at reaching every form of the formats rather than at a good ratio.

#include "standin/codec/arrays.hpp"

namespace standin::codec {

enum class Format : uint8_t { Kraken = 6, Mermaid = 10, Leviathan = 12 };

struct Options {
    Format format = Format::Kraken;
    unsigned literal_mode = 1;  ///< 0 (delta) or 1 (raw); up to 5 for Leviathan.
    Coding coding = Coding::RangesHuffman;
    unsigned offset_scale = 0;        ///< 0 to 128; Mermaid has none.
    bool command_lanes = false;       ///< Leviathan only.
    bool independent_blocks = false;  ///< No match reaches into an earlier block of 256 KiB.
    bool entropy_only = false;        ///< No matches at all.
};

/// What does not shrink is stored, so the result may be a few bytes longer than `plain`.
[[nodiscard]] Bytes compress(ByteView plain, const Options& options = {});

/// Options that change with `turn` and go through every format, literal mode, coding and kind of offset.
[[nodiscard]] Options varied_options(size_t turn);

}  // namespace standin::codec
