#include "velk/model/document/error.hpp"

#include "velk/base/overloaded.hpp"

namespace velk::model::document {

std::string Error::message() const {
  return std::visit(
      base::overloaded{
          [](const Refused& r) { return r.sentence; },
          [](const NotComplete&) {
            return std::string(
                "The older History of this project still loads. Try again in a few seconds.");
          },
          [](const TooLarge&) {
            return std::string("This change is larger than 1 MiB. Make it in smaller changes.");
          },
      },
      v);
}

}  // namespace velk::model::document
