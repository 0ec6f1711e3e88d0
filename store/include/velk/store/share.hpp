#pragma once
// The share and leave records of a shared project, kept in its update
// folder as "share.json" and "left.json", and the history-author record that
// project copies write.

#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velk/platform/io_error.hpp"

namespace velk::store::share {

enum class Role : std::uint8_t { Owner, Editor, Listener };

struct Person {
  std::string name;
  std::vector<std::string> user_ids;
  friend bool operator==(const Person&, const Person&) = default;
};

struct Share {
  std::string relay;
  std::string room_id;
  std::string user_id;
  std::string member_id;
  bool owner = false;
  std::vector<Person> members;
  std::optional<Role> role;
  bool removed = false;
  bool readmitting = false;
  friend bool operator==(const Share&, const Share&) = default;
};

struct Left {
  std::string user_id;
  std::vector<Person> members;
  friend bool operator==(const Left&, const Left&) = default;
};

struct HistoryAuthor {
  std::string name;
  std::vector<std::string> user_ids;
  std::optional<std::string> color;
  friend bool operator==(const HistoryAuthor&, const HistoryAuthor&) = default;
};

// The failure of reading a share or leave file.
struct Error {
  struct Unreadable {
    std::string reason;
  };
  struct Damaged {
    std::string path;
  };
  std::variant<Unreadable, Damaged> v;
  std::string message() const;
  // Unreadable as kind Other, Damaged as kind InvalidData, with the sentence.
  platform::IoError to_io() const;
};

std::expected<std::optional<Share>, Error> read(const std::string& folder);
std::expected<void, platform::IoError> write(const std::string& folder,
                                             const std::optional<Share>& share);
std::expected<std::optional<Left>, Error> read_left(const std::string& folder);
std::expected<void, platform::IoError> write_left(const std::string& folder, const Left& left);

// The pretty JSON texts of the records, each ended by a newline.
std::string encode(const Share& share);
std::string encode(const Left& left);
std::string encode(const std::vector<HistoryAuthor>& authors);

}  // namespace velk::store::share
