// The state's face: each call hands over to the core that holds the tables.

#include "velk/model/state.hpp"

#include "state/core.hpp"

namespace velk::model::state {

State::State(Str project_id) : core_(std::make_unique<Core>(std::move(project_id))) {}
State::State(State&&) noexcept = default;
State& State::operator=(State&&) noexcept = default;
State::~State() = default;

void State::queue(const std::vector<Shared<Event>>& events) { core_->queue(events); }

std::vector<Shared<Event>> State::receive_step(StopFn should_stop) {
  return core_->receive_step(should_stop);
}

bool State::has_work() const noexcept { return core_->has_work(); }

std::vector<Shared<Event>> State::queued_waiting() const { return core_->queued_waiting(); }

std::expected<AppliedRow, Refusal> State::local(const Shared<Event>& event,
                                                std::string_view replica) {
  return core_->local(event, replica);
}

std::expected<AppliedRow, Refusal> State::local_parts(const std::vector<Shared<Event>>& parts,
                                                      const Shared<Event>& combined,
                                                      std::string_view replica) {
  return core_->local_parts(parts, combined, replica);
}

void State::comment(const Shared<Event>& event) { core_->comment(event); }

const std::set<Str>& State::comment_ids() const noexcept { return core_->comment_ids(); }

const base::IndexSet<Str>& State::heads() const noexcept { return core_->heads(); }

bool State::folded(std::string_view id) const { return core_->folded(id); }

std::optional<AppliedRow> State::row_of_event(std::string_view id) const {
  return core_->row_of_event(id);
}

const std::vector<AppliedRow>* State::turn_rows(std::string_view turn) const {
  return core_->turn_rows(turn);
}

bool State::touched_since(Kind kind, std::string_view id, std::uint64_t since,
                          const std::optional<Str>& turn) const {
  return core_->touched_since(kind, id, since, turn);
}

std::uint64_t State::fold_count() const noexcept { return core_->fold_count(); }

std::size_t State::applied_count() const noexcept { return core_->applied_count(); }

const Shared<Event>& State::event_of(AppliedRow row) const { return core_->applied_at(row).event; }

bool State::is_reverted(AppliedRow row) const {
  return !core_->applied_at(row).reverted_by.empty();
}

bool State::was_targeted(AppliedRow row) const { return core_->applied_at(row).targeted; }

bool State::is_described(AppliedRow row) const {
  return core_->applied_at(row).description.has_value();
}

std::vector<Str> State::targeted_turns() const { return core_->targeted_turns(); }

bool State::has_reverted_edit() const { return core_->has_reverted_edit(); }

schema::Project State::project() { return core_->project(); }

bool State::project_step(StopFn stop) { return core_->project_step(stop); }

bool State::has_project() const noexcept { return core_->has_project(); }

std::optional<schema::Processor> State::processor_of(std::string_view device) const {
  return core_->processor_of(device);
}

DeviceStates State::device_states(std::string_view device) const {
  return core_->device_states(device);
}

std::vector<DeviceStates> State::device_states_without(AppliedRow first,
                                                       const std::vector<Str>& devices) {
  return core_->device_states_without(first, devices);
}

const std::vector<AppliedRow>& State::history_rows() const noexcept {
  return core_->history_rows();
}

Shared<schema::Change> State::describe(AppliedRow row) { return core_->describe(row); }

bool State::settle_step(StopFn should_stop) { return core_->settle_step(should_stop); }

bool State::build_history(std::size_t batch) { return core_->build_history(batch); }

History State::changes() { return core_->changes(); }

bool State::read_step(StopFn stop) { return core_->read_step(stop); }

void State::seed(schema::Project project, std::map<Str, std::uint64_t> covered,
                 const std::vector<Str>& heads, const std::vector<Shared<Event>>& comments) {
  core_->seed(std::move(project), std::move(covered), heads, comments);
}

LegacyCheck State::legacy_snapshot_check(LegacyRules rules) {
  return core_->legacy_snapshot_check(rules);
}

std::vector<Str> State::held_cut_clips_for_model(HeldClipRules rules) {
  return core_->held_cut_clips_for_model(rules);
}

std::vector<Str> State::kept_reverted_clips() { return core_->kept_reverted_clips(); }

bool State::has_concurrent_cuts() const { return core_->has_concurrent_cuts(); }

}  // namespace velk::model::state
