#pragma once

// game.add(texture_package("/Game/T_Mud", {.format = BlockFormat::Bc1, .width = 4096, .height = 4096,
//                                          .pattern = checkers(0xFF304050, 0xFF405060), .streamed_mips = 6}));

#include "marl-uasset/asset/virtual_texture.hpp"
#include "standin/cook/package.hpp"

namespace standin {

/// A square picture whose side is a power of two. Colours have R in the low byte, then G, B and A.
[[nodiscard]] uasset::MipLevel paint(size_t size, const std::function<uint32_t(size_t x, size_t y)>& colour);
/// Two squares by two, of eight pixels each.
[[nodiscard]] uasset::MipLevel checkers(uint32_t even, uint32_t odd);

struct Texture {
    std::optional<uasset::BlockFormat> format{};  ///< None for "PF_B8G8R8A8".
    size_t width = 0;
    size_t height = 0;
    /// Repeated over the texture, so that a large one is cooked in no time. At least four pixels a side.
    uasset::MipLevel pattern = checkers(0xFF404040, 0xFFC0C0C0);
    bool has_mips = true;
    size_t streamed_mips = 0;          ///< The largest mips, which lie in the .ubulk.
    Json properties = Json::object();  ///< Added to those that follow from the rest.
};

/// A Texture2D.
[[nodiscard]] Package texture_package(std::string path, const Texture& texture);

/// A Texture2D or a VirtualTexture2D (`type`) around built data. `built.bulk` holds the chunks joined, and may be left
/// empty when nothing reads them. Without `chunk_sizes` it is a single chunk.
[[nodiscard]] Package virtual_texture_package(std::string path, std::string type, size_t size,
                                              uasset::VtBuiltData built, std::vector<size_t> chunk_sizes = {});

}  // namespace standin
