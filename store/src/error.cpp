#include "velk/store/error.hpp"

namespace velk::store {

Error Error::from(const model::document::Error& e) {
  if (e.not_completed()) return not_complete();
  return other(e.message());
}

Error Error::from(const platform::IoError& e) { return other(e.message()); }

std::string Error::message() const {
  switch (v.index()) {
    case 0:
      return kNotCompleteText;
    case 1:
      return std::get<1>(v).text;
    default:
      return std::get<2>(v).text;
  }
}

platform::IoError Error::to_io() const {
  return platform::IoError::of(platform::IoError::Kind::Other, message());
}

}  // namespace velk::store
