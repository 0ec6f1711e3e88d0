// MIDI notes with their conditions, repeats, rows and parameter locks.

#include <array>
#include <velk/engine_protocol/messages/graph.hpp>

#include "json/record.hpp"

namespace velk::engine_protocol::messages {

namespace bj = boost::json;
using namespace json::record;

namespace {

constexpr std::array<std::string_view, 5> kConditionTests = {"ratio", "fill", "pre", "nei",
                                                             "first"};
constexpr std::array<std::string_view, 2> kLockScopes = {"track", "pitch"};

}  // namespace

std::string_view name(ConditionTest t) { return kConditionTests[static_cast<std::size_t>(t)]; }
std::string_view name(LockScope s) { return kLockScopes[static_cast<std::size_t>(s)]; }

void write_json(json::Writer& w, const ClipNote& x) {
  w.begin_object();
  w.key("id");
  w.string(x.id);
  w.key("pitch");
  w.uint(x.pitch);
  w.key("velocity");
  w.uint(x.velocity);
  w.key("start");
  w.real(x.start);
  w.key("length");
  w.real(x.length);
  w.key("chance");
  if (x.chance) {
    w.real(*x.chance);
  } else {
    w.null();
  }
  w.key("condition");
  if (x.condition) {
    w.begin_object();
    w.key("test");
    w.string(name(x.condition->test));
    w.key("a");
    w.uint(x.condition->a);
    w.key("b");
    w.uint(x.condition->b);
    w.key("not");
    w.boolean(x.condition->not_);
    w.end_object();
  } else {
    w.null();
  }
  w.key("repeat");
  if (x.repeat) {
    w.begin_object();
    w.key("every");
    w.real(x.repeat->every);
    w.key("fade");
    w.real(x.repeat->fade);
    w.end_object();
  } else {
    w.null();
  }
  if (x.chord) {
    w.key("chord");
    w.boolean(true);
  }
  if (!x.locks.empty()) {
    w.key("locks");
    w.begin_array();
    for (const auto& l : x.locks) {
      w.begin_object();
      w.key("device");
      w.string(l.device);
      w.key("param");
      w.string(l.param);
      w.key("value");
      w.real(l.value);
      if (l.scope == LockScope::Pitch) {
        w.key("scope");
        w.string(name(l.scope));
      }
      if (l.plays) {
        w.key("plays");
        w.uint(*l.plays);
      }
      w.end_object();
    }
    w.end_array();
  }
  if (x.lockTrig) {
    w.key("lockTrig");
    w.boolean(true);
  }
  w.key("row");
  if (x.row) {
    w.begin_object();
    w.key("cycle");
    w.uint(x.row->cycle);
    w.key("cycles");
    w.uint(x.row->cycles);
    w.key("step");
    w.uint(x.row->step);
    w.key("cell");
    w.real(x.row->cell);
    w.key("odd");
    w.boolean(x.row->odd);
    w.key("swing");
    if (x.row->swing) {
      w.real(*x.row->swing);
    } else {
      w.null();
    }
    w.end_object();
  } else {
    w.null();
  }
  w.end_object();
}

void write_json(json::Writer& w, const std::vector<ClipNote>& notes) {
  w.begin_array();
  for (const auto& n : notes) write_json(w, n);
  w.end_array();
}

// ---- Readers ----

namespace {

json::Result<ConditionTest> read_test(const bj::value& v) {
  return read_enum<ConditionTest>(v, kConditionTests);
}

json::Result<LockScope> read_scope(const bj::value& v) {
  return read_enum<LockScope>(v, kLockScopes);
}

json::Result<NoteCondition> read_condition(const bj::value& v) {
  static const std::array<Field<NoteCondition>, 4> fields = {
      VELK_FIELD(NoteCondition, test, "test", Required, read_test),
      VELK_FIELD(NoteCondition, a, "a", Required, whole),
      VELK_FIELD(NoteCondition, b, "b", Required, whole),
      VELK_FIELD(NoteCondition, not_, "not", Required, flag),
  };
  return read(v, fields, "struct NoteCondition");
}

json::Result<NoteRepeat> read_repeat(const bj::value& v) {
  static const std::array<Field<NoteRepeat>, 2> fields = {
      VELK_FIELD(NoteRepeat, every, "every", Required, number),
      VELK_FIELD(NoteRepeat, fade, "fade", Required, number),
  };
  return read(v, fields, "struct NoteRepeat");
}

json::Result<NoteRow> read_row(const bj::value& v) {
  static const std::array<Field<NoteRow>, 6> fields = {
      VELK_FIELD(NoteRow, cycle, "cycle", Required, whole),
      VELK_FIELD(NoteRow, cycles, "cycles", Required, whole),
      VELK_FIELD(NoteRow, step, "step", Required, whole),
      VELK_FIELD(NoteRow, cell, "cell", Required, number),
      VELK_FIELD(NoteRow, odd, "odd", Required, flag),
      VELK_FIELD(NoteRow, swing, "swing", Required, nullable<number>),
  };
  return read(v, fields, "struct NoteRow");
}

json::Result<ParamLock> read_lock(const bj::value& v) {
  static const std::array<Field<ParamLock>, 5> fields = {
      VELK_FIELD(ParamLock, device, "device", Required, text),
      VELK_FIELD(ParamLock, param, "param", Required, text),
      VELK_FIELD(ParamLock, value, "value", Required, number),
      VELK_FIELD(ParamLock, scope, "scope", Optional, read_scope),
      VELK_FIELD(ParamLock, plays, "plays", Optional, nullable<u8>),
  };
  return read(v, fields, "struct ParamLock");
}

json::Result<ClipNote> read_note(const bj::value& v) {
  static const std::array<Field<ClipNote>, 12> fields = {
      VELK_FIELD(ClipNote, id, "id", Required, text),
      VELK_FIELD(ClipNote, pitch, "pitch", Required, whole),
      VELK_FIELD(ClipNote, velocity, "velocity", Required, whole),
      VELK_FIELD(ClipNote, start, "start", Required, number),
      VELK_FIELD(ClipNote, length, "length", Required, number),
      VELK_FIELD(ClipNote, chance, "chance", Required, nullable<number>),
      VELK_FIELD(ClipNote, condition, "condition", Required, nullable<read_condition>),
      VELK_FIELD(ClipNote, repeat, "repeat", Required, nullable<read_repeat>),
      VELK_FIELD(ClipNote, chord, "chord", Optional, flag),
      VELK_FIELD(ClipNote, locks, "locks", Optional, list<read_lock>),
      VELK_FIELD(ClipNote, lockTrig, "lockTrig", Optional, flag),
      VELK_FIELD(ClipNote, row, "row", Required, nullable<read_row>),
  };
  return read(v, fields, "struct ClipNote");
}

}  // namespace

json::Result<std::vector<ClipNote>> read_notes(const bj::value& v) { return list<read_note>(v); }

}  // namespace velk::engine_protocol::messages
