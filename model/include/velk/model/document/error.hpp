#pragma once
// The error of every project document operation: a refusal with its own
// sentence, older history still loading, or a change too large to write.

#include <string>
#include <variant>

namespace velk::model::document {

struct Error {
  struct Refused {
    std::string sentence;
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  struct NotComplete {
    friend bool operator==(const NotComplete&, const NotComplete&) = default;
  };
  struct TooLarge {
    friend bool operator==(const TooLarge&, const TooLarge&) = default;
  };
  std::variant<Refused, NotComplete, TooLarge> v;

  // A refusal carrying its sentence.
  static Error make(std::string sentence) { return Error{Refused{std::move(sentence)}}; }
  static Error not_complete() { return Error{NotComplete{}}; }
  static Error too_large() { return Error{TooLarge{}}; }

  bool refused() const noexcept { return v.index() == 0; }
  bool not_completed() const noexcept { return v.index() == 1; }
  bool too_large_change() const noexcept { return v.index() == 2; }

  // The whole sentence shown to the user.
  std::string message() const;
  friend bool operator==(const Error&, const Error&) = default;
};

static_assert(std::variant_size_v<decltype(Error::v)> == 3);

}  // namespace velk::model::document
