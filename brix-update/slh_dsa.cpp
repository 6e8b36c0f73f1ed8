// A signature leads from the message to the public root: a forest of small trees (FORS) signs the message's digest,
// and each of seven stacked Merkle trees signs the root below it with a one-time key (WOTS+). Verifying is climbing.

#include "brix-update/slh_dsa.hpp"

#include <algorithm>

#include "brix-update/digest.hpp"
#include "marl-base/byte_order.hpp"
#include "marl-base/out.hpp"

namespace brix::update {
namespace {

using namespace marl;

constexpr size_t node_size = 16;
constexpr uint32_t layers = 7;
constexpr uint32_t layer_height = 9;
constexpr uint32_t fors_trees = 14;
constexpr uint32_t fors_height = 12;
constexpr uint32_t digit_bits = 4;
constexpr uint32_t largest_digit = 15;
constexpr size_t checksum_digits = 3;

// How the message's digest is cut: the FORS leaves, then which tree of the bottom layer, then which of its leaves.
constexpr size_t fors_digest_size = 21;
constexpr size_t tree_digest_size = 7;
constexpr size_t leaf_digest_size = 2;

using Node = std::array<uint8_t, node_size>;

/// Where in the whole structure a hash is taken, so that no two hashes are of the same function.
struct Address {
    enum Type : uint8_t { WotsHash, WotsKey, Tree, ForsTree, ForsRoots };

    uint32_t layer = 0;
    uint64_t tree = 0;
    Type type = WotsHash;
    uint32_t key_pair = 0;
    uint32_t chain_or_height = 0;
    uint32_t step_or_index = 0;

    [[nodiscard]] Bytes compressed() const {
        Bytes bytes;
        put_big_endian(bytes, layer, 1);
        put_big_endian(bytes, tree, 8);
        put_big_endian(bytes, type, 1);
        for (const uint32_t word : {key_pair, chain_or_height, step_or_index}) put_big_endian(bytes, word, 4);
        return bytes;
    }
};

/// The leading bits of `bytes` as `count` numbers of `bits` bits each.
std::vector<uint32_t> digits_of(ByteView bytes, uint32_t bits, size_t count) {
    std::vector<uint32_t> digits(count);
    for (size_t bit = 0; bit < count * bits; ++bit) {
        digits[bit / bits] = digits[bit / bits] << 1 | (bytes[bit / 8] >> (7 - bit % 8) & 1);
    }
    return digits;
}

/// Walks up from the leaves, taking the signature's nodes as it goes.
struct Climber {
    ByteView seed;
    ByteView signature;

    Node next_node() {
        Node node;
        std::ranges::copy(signature.first(node_size), node.begin());
        signature = signature.subspan(node_size);
        return node;
    }

    [[nodiscard]] Node hash(const Address& address, ByteView first, ByteView second = {}) const {
        constexpr std::array<uint8_t, 64 - node_size> block_padding{};
        Node node;
        std::copy_n(sha256({seed, block_padding, address.compressed(), first, second}).begin(), node_size,
                    node.begin());
        return node;
    }

    /// From the leaf at `address`, along its authentication path.
    Node tree_root(Node node, Address address, uint32_t height) {
        while (address.chain_or_height++ < height) {
            const bool on_the_right = address.step_or_index % 2 == 1;
            address.step_or_index /= 2;
            const Node sibling = next_node();
            node = on_the_right ? hash(address, sibling, node) : hash(address, node, sibling);
        }
        return node;
    }

    Node fors_key(ByteView digest, uint64_t tree, uint32_t leaf) {
        Bytes roots;
        const auto leaves = digits_of(digest, fors_height, fors_trees);
        for (uint32_t i = 0; i < fors_trees; ++i) {
            const Address address{0, tree, Address::ForsTree, leaf, 0, i << fors_height | leaves[i]};
            const Node revealed_leaf = hash(address, next_node());
            put_bytes(roots, tree_root(revealed_leaf, address, fors_height));
        }
        return hash({0, tree, Address::ForsRoots, leaf}, roots);
    }

    Node wots_key(const Node& message, uint32_t layer, uint64_t tree, uint32_t leaf) {
        auto digits = digits_of(message, digit_bits, 8 * node_size / digit_bits);
        uint32_t checksum = 0;
        for (const uint32_t digit : digits) checksum += largest_digit - digit;
        for (size_t i = checksum_digits; i-- > 0;) digits.push_back(checksum >> (i * digit_bits) & largest_digit);

        Bytes chain_ends;
        for (uint32_t chain = 0; chain < digits.size(); ++chain) {
            Node node = next_node();
            for (uint32_t step = digits[chain]; step < largest_digit; ++step) {
                node = hash({layer, tree, Address::WotsHash, leaf, chain, step}, node);
            }
            put_bytes(chain_ends, node);
        }
        return hash({layer, tree, Address::WotsKey, leaf}, chain_ends);
    }
};

Sha256 message_digest(const Node& randomiser, ByteView public_key, std::string_view context, ByteView message) {
    const std::array<uint8_t, 2> pure_form = {0, static_cast<uint8_t>(context.size())};
    constexpr std::array<uint8_t, 4> first_mask_block{};
    const Sha256 inner = sha256({randomiser, public_key, pure_form, as_bytes(context), message});
    return sha256({randomiser, public_key.first(node_size), inner, first_mask_block});
}

constexpr uint64_t low_bits(uint64_t value, uint32_t count) { return value & ((uint64_t{1} << count) - 1); }

}  // namespace

bool slh_dsa_verify(ByteView public_key, std::string_view context, ByteView message, ByteView signature) {
    if (public_key.size() != slh_dsa_key_size || signature.size() != slh_dsa_signature_size) return false;
    Climber climber{public_key.first(node_size), signature};
    const Sha256 digest = message_digest(climber.next_node(), public_key, context, message);
    const ByteView choice = ByteView(digest).subspan(fors_digest_size, tree_digest_size + leaf_digest_size);
    uint64_t tree = low_bits(big_endian_value(choice.first(tree_digest_size)), (layers - 1) * layer_height);
    auto leaf = static_cast<uint32_t>(low_bits(big_endian_value(choice.last(leaf_digest_size)), layer_height));

    Node node = climber.fors_key(digest, tree, leaf);
    for (uint32_t layer = 0; layer < layers; ++layer) {
        const Node key = climber.wots_key(node, layer, tree, leaf);
        node = climber.tree_root(key, {layer, tree, Address::Tree, 0, 0, leaf}, layer_height);
        leaf = static_cast<uint32_t>(low_bits(tree, layer_height));
        tree >>= layer_height;
    }
    return std::ranges::equal(node, public_key.last(node_size));
}

}  // namespace brix::update
