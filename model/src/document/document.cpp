// The document itself, its id formats and the one id counter.

#include "velk/model/document/document.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "velk/base/try.hpp"
#include "velk/base/utf8.hpp"
#include "velk/model/decode/readers.hpp"
#include "velk/model/order.hpp"

namespace velk::model::document {

std::string base36(std::uint64_t n) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  do {
    out.push_back(kDigits[n % 36]);
    n /= 36;
  } while (n != 0);
  std::reverse(out.begin(), out.end());
  return out;
}

std::string replica_text(std::uint64_t replica) { return fmt::format("{:016x}", replica); }

std::string_view replica_of(std::string_view id) noexcept {
  if (id.size() < 16 || !base::utf8::is_char_boundary(id, 16)) return id;
  return id.substr(0, 16);
}

std::uint64_t clock_of(std::string_view id) noexcept {
  if (id.size() <= 17) return 0;
  std::string_view digits = id.substr(17);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return 0;
  std::uint64_t clock = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), clock);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return 0;
  return clock;
}

bool covered_by(const std::vector<decode::VectorRow>& rows, std::string_view id) {
  const std::string_view replica = replica_of(id);
  for (const auto& row : rows) {
    if (row.replica.view() == replica) return row.clock >= clock_of(id);
  }
  return false;
}

ProjectDocument::ProjectDocument(Str project_id, Str replica, std::uint64_t key_seed)
    : project_id_(project_id),
      replica_(std::move(replica)),
      state_(std::make_unique<state::State>(project_id)),
      order_generator_(key_seed) {}

ProjectDocument::ProjectDocument(ProjectDocument&&) noexcept = default;
ProjectDocument::~ProjectDocument() = default;

std::expected<ProjectDocument, Error> ProjectDocument::make(std::string_view project_id,
                                                            std::uint64_t replica,
                                                            std::uint64_t key_seed) {
  const std::size_t n = base::utf8::scalar_count(project_id);
  if (n < 1 || n > 200)
    return std::unexpected(Error::make("A project ID has 1 to 200 characters."));
  return ProjectDocument(Str::from(project_id), Str::from(replica_text(replica)), key_seed);
}

Str ProjectDocument::draw(char separator) {
  ++id_counter_;
  std::string text(replica_.view());
  text.push_back(separator);
  text += base36(id_counter_);
  return Str::from(text);
}

std::expected<Str, Error> ProjectDocument::new_turn_id() {
  Str turn = draw('/');
  if (!decode::is_turn_id(turn.view())) {
    return std::unexpected(Error::make("The ID counter is full."));
  }
  return turn;
}

std::expected<Str, Error> ProjectDocument::new_turn() {
  VELK_TRY(Str turn, new_turn_id());
  opened_turns_.insert(turn);
  return turn;
}

std::expected<Str, Error> ProjectDocument::allocate() {
  Str id = draw('.');
  if (!decode::is_allocated(id.view())) {
    return std::unexpected(Error::make("The ID counter is full."));
  }
  return id;
}

std::expected<Str, Error> ProjectDocument::order_between(const Str* before, const Str* after) {
  auto key = order::key_between(before, after, replica_.view(), id_counter_, order_generator_);
  if (!key) return std::unexpected(Error::make(std::move(key.error())));
  issued_order_keys_.insert(*key);
  return std::move(*key);
}

Str ProjectDocument::copy_scope() const {
  return Str::from(fmt::format("{}:{}", replica_.view(), clock_));
}

}  // namespace velk::model::document
