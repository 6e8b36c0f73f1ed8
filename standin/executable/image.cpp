/*
 * Builds a PE file in memory from four buffers, one for each section. The base address of a
 * section is fixed, so bytes get their final address as they are appended, and later records can
 * hold pointers to them. A function is first reserved as a block of breakpoints, then overwritten
 * in place by define_function. to_file adds the headers and pads the sections without changing the
 * writer.
 */
#include "standin/executable/image.hpp"

#include <algorithm>
#include <random>
#include <utility>

#include "marl-base/format.hpp"
#include "marl-base/math.hpp"
#include "marl-base/out.hpp"
#include "marl-iostore/names.hpp"

namespace standin {
namespace {

struct SectionKind {
    std::string_view name;
    uint32_t relative_address = 0;
    uint32_t characteristics = 0;
};

/// In the order of `Section`.
constexpr SectionKind section_kinds[] = {
    {".text", 0x1000, 0x6000'0020},
    {".rdata", 0x3000'0000, 0x4000'0040},
    {".data", 0x6000'0000, 0xC000'0040},
    {".reloc", 0x7000'0000, 0x4200'0040},
};

constexpr uint64_t image_base = 0x1'4000'0000;
constexpr uint32_t time_stamp = 0x0685'A2C0;
constexpr size_t file_alignment = 0x200;
constexpr size_t pe_header_at = 0x40;
constexpr uint16_t optional_header_size = 0xF0;
constexpr size_t section_header_size = 40;
// The section table ends at 0x40 + 0x18 + 0xF0 + 4 * 40 = 0x1E8, so four sections still fit.
constexpr size_t headers_size = 0x200;
/// The linker puts other data after the last record.
constexpr size_t section_tail_size = 0x80;

// Room for seven targets: 4 bytes to open, 7 for each target and 5 to close make 58, while an
// eighth would need 65.
constexpr size_t function_size = 64;
constexpr uint8_t breakpoint = 0xCC;
constexpr size_t filler_block_words = 64;

uint64_t address_of(Section section) {
    return image_base + section_kinds[std::to_underlying(section)].relative_address;
}

void write_headers(Bytes& file) {
    store<uint16_t>(&file[0], 0x5A4D);
    store<uint32_t>(&file[0x3C], pe_header_at);
    uint8_t* pe = &file[pe_header_at];
    store<uint32_t>(pe, 0x4550);
    store<uint16_t>(pe + 0x04, 0x8664);
    store<uint16_t>(pe + 0x06, std::size(section_kinds));
    store<uint32_t>(pe + 0x08, time_stamp);
    store<uint16_t>(pe + 0x14, optional_header_size);
    store<uint16_t>(pe + 0x16, 0x22);  // A program, which takes large addresses.
    store<uint16_t>(pe + 0x18, 0x20B);
    store<uint64_t>(pe + 0x30, image_base);
    store<uint32_t>(pe + 0x38, 0x1000);
    store<uint32_t>(pe + 0x3C, file_alignment);
}

}  // namespace

uint64_t ImageWriter::add(Section section, ByteView bytes) {
    Bytes& data = sections_[std::to_underlying(section)];
    // Empty input still gives an address, the same one that the next bytes of this section will
    // get.
    const size_t offset = align_up(data.size(), 8);
    data.resize(offset);
    put_bytes(data, bytes);
    return address_of(section) + offset;
}

uint64_t ImageWriter::add_text(std::string_view text) {
    return add(Section::Constants, as_bytes(std::string(text) + '\0'));
}

uint64_t ImageWriter::add_wide_text(std::string_view text) {
    return add(Section::Constants, iostore::utf16le_bytes(std::string(text) + '\0'));
}

uint64_t ImageWriter::add_words(std::span<const uint64_t> words, Section section) {
    return words.empty() ? 0 : add(section, raw_bytes(words));
}

uint64_t ImageWriter::declare_function() { return add(Section::Code, Bytes(function_size, breakpoint)); }

void ImageWriter::define_function(uint64_t function, std::initializer_list<uint64_t> targets) {
    Bytes code = {0x48, 0x83, 0xEC, 0x28};  // sub rsp, 40
    for (const uint64_t target : targets) {
        put_bytes(code, Bytes{0x48, 0x8D, 0x15});  // lea rdx, [rip + …]
        // The distance counts from the end of the instruction. For the first target the code is 7
        // bytes long here and the distance itself takes 4, so it is measured from function + 11.
        // The sections start less than 2 GB apart, which lets it fit in 32 signed bits.
        put_u32(code, static_cast<uint32_t>(target - (function + code.size() + 4)));
    }
    put_bytes(code, Bytes{0x48, 0x83, 0xC4, 0x28, 0xC3});  // add rsp, 40; ret
    std::ranges::copy(code, &sections_[std::to_underlying(Section::Code)][function - address_of(Section::Code)]);
}

void ImageWriter::add_filler(size_t size) {
    // The default seed makes each run give the same bytes.
    std::mt19937_64 random;
    std::array<uint64_t, filler_block_words> block{};
    // One round adds four blocks of 512 bytes and a text, so 1 MiB takes 512 rounds and a size
    // below 2048 adds nothing.
    for (size_t i = 0; i < size / (4 * sizeof block); ++i) {
        std::ranges::generate(block, std::ref(random));
        const uint64_t code = add_words(block, Section::Code);
        add_words(block, Section::Code);
        add_words(block, i % 4 == 0 ? Section::Variables : Section::Constants);
        // Turns the numbers into addresses within the first of the two code blocks, at most 511
        // bytes in.
        for (uint64_t& word : block) word = code + word % sizeof block;
        add_words(block);
        add_wide_text(marl::format("Unable to load item {}", i));
    }
}

Bytes ImageWriter::to_file() const {
    Bytes file(headers_size);
    write_headers(file);
    for (size_t i = 0; i < sections_.size(); ++i) {
        const size_t offset = file.size();
        // Leaves at least the tail after the data: 0x190 bytes become 0x210, which rounds up to
        // 0x400.
        const size_t size = align_up(sections_[i].size() + section_tail_size, file_alignment);
        put_bytes(file, sections_[i]);
        file.resize(offset + size);

        // Found only after the resize, which can move the buffer.
        uint8_t* header = &file[pe_header_at + 0x18 + optional_header_size + i * section_header_size];
        std::ranges::copy(section_kinds[i].name, header);
        store<uint32_t>(header + 8, static_cast<uint32_t>(size));
        store<uint32_t>(header + 12, section_kinds[i].relative_address);
        store<uint32_t>(header + 16, static_cast<uint32_t>(size));
        store<uint32_t>(header + 20, static_cast<uint32_t>(offset));
        store<uint32_t>(header + 36, section_kinds[i].characteristics);
    }
    return file;
}

}  // namespace standin
