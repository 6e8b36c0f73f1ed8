#include "marl-mappings/pe_image.hpp"

#include <algorithm>

#include "marl-base/text.hpp"

namespace marl::mappings {
namespace {

constexpr uint16_t dos_signature = 0x5A4D;
constexpr size_t dos_header_size = 0x40;
constexpr size_t pe_header_pointer_at = 0x3C;

// Counted from the PE signature.
constexpr size_t machine_at = 0x04;
constexpr size_t section_count_at = 0x06;
constexpr size_t time_stamp_at = 0x08;
constexpr size_t optional_header_size_at = 0x14;
constexpr size_t optional_header_at = 0x18;
constexpr size_t image_base_at = 0x30;

constexpr uint32_t pe_signature = 0x4550;
constexpr uint16_t machine_x86_64 = 0x8664;
constexpr uint16_t pe32_plus_magic = 0x20B;
constexpr size_t max_sections = 96;

constexpr size_t max_text_size = 255;
constexpr size_t function_head_size = 64;
constexpr size_t lea_size = 7;

struct SectionHeader {
    char name[8];
    uint32_t virtual_size;
    uint32_t relative_address;
    uint32_t raw_size;
    uint32_t file_offset;
    uint32_t unread[3];
    uint32_t characteristics;
};
static_assert(sizeof(SectionHeader) == 40);

template <class T>
std::optional<T> field_at(ByteView file, uint64_t offset) {
    return fits_in(offset, sizeof(T), file.size()) ? std::optional(load<T>(&file[offset])) : std::nullopt;
}

Result<PeSection> read_section(ByteView file, uint64_t header_at, Address image_base) {
    const auto header = field_at<SectionHeader>(file, header_at);
    if (!header) return invalid("exe", "table des sections tronquée");
    std::string name = utf8_lossy({header->name, sizeof header->name});
    while (name.ends_with('\0')) name.pop_back();
    if (!fits_in(header->file_offset, header->raw_size, file.size())) {
        return invalid("exe", "section {} hors du fichier", name);
    }
    return PeSection{.name = std::move(name),
                     .virtual_address = image_base + std::min<uint64_t>(header->relative_address, ~image_base),
                     .virtual_size = header->virtual_size,
                     .raw = file.subspan(header->file_offset, header->raw_size),
                     .characteristics = header->characteristics};
}

/// At most `size` bytes: fewer where the section's bytes end first.
ByteView read_up_to(const PeImage& image, Address address, size_t size) {
    const PeSection* section = section_of(image, address);
    if (!section || address - section->virtual_address > section->raw.size()) return {};
    const ByteView rest = section->raw.subspan(address - section->virtual_address);
    return rest.first(std::min(size, rest.size()));
}

bool is_printable(uint16_t unit) { return unit >= 0x20 && unit <= 0x7E; }

/// REX.W with or without REX.R, the opcode, then a ModRM byte that is relative to RIP.
bool is_relative_lea(ByteView code) {
    return (code[0] == 0x48 || code[0] == 0x4C) && code[1] == 0x8D && (code[2] & 0xC7) == 0x05;
}

}  // namespace

Result<PeImage> parse_pe_image(ByteView file) {
    if (field_at<uint16_t>(file, 0) != dos_signature) {
        return invalid("exe", "ce n'est pas un exe Windows (signature MZ absente)");
    }
    if (file.size() < dos_header_size) return invalid("exe", "en-tête DOS tronqué");
    const uint64_t pe = load<uint32_t>(&file[pe_header_pointer_at]);
    if (field_at<uint32_t>(file, pe) != pe_signature) return invalid("exe", "signature PE absente");
    if (field_at<uint16_t>(file, pe + machine_at) != machine_x86_64) {
        return invalid("exe", "exe qui n'est pas en 64 bits x86");
    }
    const auto optional_header_size = field_at<uint16_t>(file, pe + optional_header_size_at);
    if (!optional_header_size) return invalid("exe", "en-tête PE tronqué");
    if (field_at<uint16_t>(file, pe + optional_header_at) != pe32_plus_magic) {
        return invalid("exe", "en-tête optionnel qui n'est pas PE32+");
    }
    const auto image_base = field_at<Address>(file, pe + image_base_at);
    if (!image_base) return invalid("exe", "adresse de base absente");
    const size_t section_count = load<uint16_t>(&file[pe + section_count_at]);
    if (section_count == 0 || section_count > max_sections) return invalid("exe", "{} sections", section_count);

    PeImage image{.time_stamp = load<uint32_t>(&file[pe + time_stamp_at])};
    const uint64_t table = pe + optional_header_at + *optional_header_size;
    for (size_t i = 0; i < section_count; ++i) {
        MARL_TRY(auto section, read_section(file, table + i * sizeof(SectionHeader), *image_base));
        image.sections.push_back(std::move(section));
    }
    return image;
}

const PeSection* section_of(const PeImage& image, Address address) {
    for (const PeSection& section : image.sections) {
        const uint64_t size = std::max<uint64_t>(section.virtual_size, section.raw.size());
        if (address >= section.virtual_address && address - section.virtual_address < size) return &section;
    }
    return nullptr;
}

bool is_code_address(const PeImage& image, Address address) {
    const PeSection* section = section_of(image, address);
    return section && section->is_executable();
}

bool is_data_address(const PeImage& image, Address address) {
    const PeSection* section = section_of(image, address);
    return section && section->is_data();
}

std::optional<ByteView> read_at(const PeImage& image, Address address, size_t size) {
    const ByteView bytes = read_up_to(image, address, size);
    return bytes.size() == size ? std::optional(bytes) : std::nullopt;
}

std::optional<std::string_view> read_c_string(const PeImage& image, Address address) {
    const ByteView bytes = read_up_to(image, address, max_text_size + 1);
    const auto end = std::ranges::find_if_not(bytes, is_printable);
    if (end == bytes.begin() || end == bytes.end() || *end != 0) return std::nullopt;
    return as_text({bytes.begin(), end});
}

std::optional<std::string> read_utf16_name(const PeImage& image, Address address) {
    std::string name;
    for (Address at = address; at >= address && name.size() <= max_text_size; at += sizeof(uint16_t)) {
        const auto unit = read_value_at<uint16_t>(image, at);
        if (unit == 0 && !name.empty()) return name;
        if (!unit || !is_printable(*unit)) break;
        name += static_cast<char>(*unit);
    }
    return std::nullopt;
}

std::vector<Address> lea_targets(const PeImage& image, Address function) {
    const ByteView code = read_up_to(image, function, function_head_size);
    std::vector<Address> targets;
    for (size_t at = 0; at + lea_size <= code.size(); ++at) {
        if (!is_relative_lea(code.subspan(at))) continue;
        const int64_t offset = load<int32_t>(&code[at + 3]);
        targets.push_back(function + at + lea_size + static_cast<uint64_t>(offset));
    }
    return targets;
}

}  // namespace marl::mappings
