#pragma once
// AssetSource: where images (SVG icons) come from by path.
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velk::gui {

class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The bytes of the asset, or nothing when there is none at that path. The
  // bytes stay valid as long as the source.
  virtual std::optional<std::span<const std::byte>> load(std::string_view path) const = 0;
};

// Assets held in memory, by path.
class MemoryAssets final : public AssetSource {
 public:
  void add(std::string path, std::string_view bytes) {
    auto b = std::as_bytes(std::span(bytes.data(), bytes.size()));
    assets_[std::move(path)].assign(b.begin(), b.end());
  }
  std::optional<std::span<const std::byte>> load(std::string_view path) const override {
    auto it = assets_.find(std::string(path));
    if (it == assets_.end()) return std::nullopt;
    return std::span<const std::byte>(it->second);
  }

 private:
  std::map<std::string, std::vector<std::byte>> assets_;
};

}  // namespace velk::gui
