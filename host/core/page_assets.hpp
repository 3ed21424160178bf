// The page's asset table, generated at build time by the asset packer.
#pragma once

#include <cstddef>

#include "core/assets.hpp"

namespace kesto {

extern const AssetEntry kPageAssets[];
extern const std::size_t kPageAssetCount;

}  // namespace kesto
