#pragma once
// The clipboard: text with optional metadata that only this program reads
// back (the metadata travels while the system text is still what we wrote).
#include <optional>
#include <string>

namespace velk::gui {

struct ClipboardItem {
  std::string text{};
  std::optional<std::string> metadata{};
  friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void write(ClipboardItem item) = 0;
  virtual std::optional<ClipboardItem> read() const = 0;
};

// A clipboard in memory, for headless windows.
class MemoryClipboard final : public Clipboard {
 public:
  void write(ClipboardItem item) override { item_ = std::move(item); }
  std::optional<ClipboardItem> read() const override { return item_; }

 private:
  std::optional<ClipboardItem> item_;
};

}  // namespace velk::gui
