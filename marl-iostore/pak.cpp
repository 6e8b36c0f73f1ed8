#include "marl-iostore/pak.hpp"

#include "marl-base/out.hpp"
#include "marl-base/sha1.hpp"

namespace marl::iostore {
namespace {

constexpr uint32_t magic = 0x5A6F12E1;
constexpr uint32_t version = 11;
constexpr size_t index_size_after_mount_point = 100;
constexpr size_t path_hash_index_size = 8;       // An empty list and an empty map.
constexpr size_t full_directory_index_size = 4;  // An empty map.
constexpr size_t key_guid_size = 16;
constexpr size_t method_names_size = 5 * 32;

void put_section(Bytes& out, size_t offset, ByteView bytes) {
    put_u64(out, offset);
    put_u64(out, bytes.size());
    put_bytes(out, sha1(bytes));
}

Bytes empty_index(std::string_view mount_point) {
    Bytes index;
    put_fstring(index, mount_point);
    const size_t end = index.size() + index_size_after_mount_point;
    put_u32(index, 0);  // Entry count.
    put_u64(index, 0);  // Path hash seed.
    put_u32(index, 1);  // Has a path hash index.
    put_section(index, end, Bytes(path_hash_index_size));
    put_u32(index, 1);  // Has a full directory index.
    put_section(index, end + path_hash_index_size, Bytes(full_directory_index_size));
    put_u32(index, 0);  // Size of the encoded entries.
    put_u32(index, 0);  // File count.
    return index;
}

}  // namespace

Bytes write_empty_pak(std::string_view mount_point) {
    const Bytes index = empty_index(mount_point);
    Bytes out = index;
    out.resize(out.size() + path_hash_index_size + full_directory_index_size + key_guid_size);
    out.push_back(0);  // The index is not encrypted.
    put_u32(out, magic);
    put_u32(out, version);
    put_section(out, 0, index);
    out.resize(out.size() + method_names_size);
    return out;
}

}  // namespace marl::iostore
