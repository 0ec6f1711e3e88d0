#pragma once
// The store's error: the older history still loads, a file of a format
// version this program does not read, or any other failure with its sentence.

#include <string>
#include <variant>

#include "velk/model/document/error.hpp"
#include "velk/platform/io_error.hpp"

namespace velk::store {

struct Error {
  struct NotComplete {
    friend bool operator==(const NotComplete&, const NotComplete&) = default;
  };
  struct OtherVersion {
    std::string text;
    friend bool operator==(const OtherVersion&, const OtherVersion&) = default;
  };
  struct Other {
    std::string text;
    friend bool operator==(const Other&, const Other&) = default;
  };
  std::variant<NotComplete, OtherVersion, Other> v;

  static Error not_complete() { return Error{NotComplete{}}; }
  static Error other_version(std::string text) { return Error{OtherVersion{std::move(text)}}; }
  static Error other(std::string text) { return Error{Other{std::move(text)}}; }
  // A document error: still loading stays NotComplete, the rest keep their sentence.
  static Error from(const model::document::Error& e);
  static Error from(const platform::IoError& e);

  bool is_not_complete() const noexcept { return v.index() == 0; }
  bool is_other_version() const noexcept { return v.index() == 1; }

  // The whole sentence shown to the user.
  std::string message() const;
  // The error as an I/O error of kind Other carrying the same sentence.
  platform::IoError to_io() const;
  friend bool operator==(const Error&, const Error&) = default;
};

static_assert(std::variant_size_v<decltype(Error::v)> == 3);

inline constexpr const char* kNotCompleteText =
    "The older History of this project still loads. Try again in a few seconds.";

}  // namespace velk::store
