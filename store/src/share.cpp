#include "velk/store/share.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <set>

#include "velk/base/utf8.hpp"
#include "velk/model/json/value.hpp"
#include "velk/platform/fs/query.hpp"
#include "velk/platform/fs/sys.hpp"
#include "velk/platform/fs/write.hpp"
#include "velk/store/folder.hpp"

namespace velk::store::share {

using model::json::Json;
using platform::IoError;

namespace {

constexpr const char* kShare = "share.json";
constexpr const char* kLeft = "left.json";

// True when some object of the JSON text names a key twice. The text has
// already parsed, so only strings and brackets need following.
bool has_repeated_key(std::string_view text) {
  struct Level {
    bool object = false;
    bool want_key = false;
    std::set<std::string> keys;
  };
  std::vector<Level> stack;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      std::string raw;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) raw += text[i++];
        raw += text[i];
      }
      if (!stack.empty() && stack.back().object && stack.back().want_key) {
        if (!stack.back().keys.insert(raw).second) return true;
        stack.back().want_key = false;
      }
    } else if (c == '{' || c == '[') {
      stack.push_back(Level{c == '{', c == '{', {}});
    } else if (c == '}' || c == ']') {
      if (!stack.empty()) stack.pop_back();
    } else if (c == ',' && !stack.empty() && stack.back().object) {
      stack.back().want_key = true;
    }
  }
  return false;
}

// The object's members by key; nothing when a key repeats.
std::optional<std::map<std::string, const Json*>> members(const Json& v) {
  const auto* o = v.as_object();
  if (!o) return std::nullopt;
  std::map<std::string, const Json*> out;
  for (const auto& [key, value] : *o) {
    if (!out.emplace(key.to_string_lossy(), &value).second) return std::nullopt;
  }
  return out;
}

const Json* member(const std::map<std::string, const Json*>& m, const char* key) {
  auto it = m.find(key);
  return it == m.end() ? nullptr : it->second;
}

std::optional<std::string> text(const Json* v) {
  if (!v || !v->as_text()) return std::nullopt;
  return v->as_text()->to_string_lossy();
}

std::optional<Person> person(const Json& v) {
  auto m = members(v);
  if (!m) return std::nullopt;
  for (const auto& [key, value] : *m) {
    if (key != "name" && key != "userIds") return std::nullopt;
  }
  auto name = text(member(*m, "name"));
  const Json* ids = member(*m, "userIds");
  if (!name || !ids || !ids->as_array()) return std::nullopt;
  Person p{std::move(*name), {}};
  for (const Json& id : *ids->as_array()) {
    auto t = text(&id);
    if (!t) return std::nullopt;
    p.user_ids.push_back(std::move(*t));
  }
  return p;
}

std::optional<std::vector<Person>> people(const Json* v) {
  if (!v->as_array()) return std::nullopt;
  std::vector<Person> out;
  for (const Json& item : *v->as_array()) {
    auto p = person(item);
    if (!p) return std::nullopt;
    out.push_back(std::move(*p));
  }
  return out;
}

// The file's bytes, nothing when it does not exist.
std::expected<std::optional<std::string>, Error> read_file(const std::string& path) {
  auto bytes = platform::fs::read_file_at_most(path, std::uint64_t{1} << 32);
  if (!bytes) {
    if (bytes.error().raw_os_error() == ENOENT) return std::nullopt;
    return std::unexpected(Error{Error::Unreadable{bytes.error().message()}});
  }
  return std::optional<std::string>(std::move(*bytes));
}

void indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

void write_strings(std::string& out, const std::vector<std::string>& items, int level) {
  if (items.empty()) {
    out += "[]";
    return;
  }
  out += "[\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    indent(out, level + 1);
    model::json::write_string(out, items[i]);
    out += i + 1 < items.size() ? ",\n" : "\n";
  }
  indent(out, level);
  out += ']';
}

void write_people(std::string& out, const std::vector<Person>& list, int level) {
  if (list.empty()) {
    out += "[]";
    return;
  }
  out += "[\n";
  for (std::size_t i = 0; i < list.size(); ++i) {
    indent(out, level + 1);
    out += "{\n";
    indent(out, level + 2);
    out += "\"name\": ";
    model::json::write_string(out, list[i].name);
    out += ",\n";
    indent(out, level + 2);
    out += "\"userIds\": ";
    write_strings(out, list[i].user_ids, level + 2);
    out += '\n';
    indent(out, level + 1);
    out += i + 1 < list.size() ? "},\n" : "}\n";
  }
  indent(out, level);
  out += ']';
}

// Members already written as "key": value texts, one per line.
std::string object(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out = "{\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    indent(out, 1);
    model::json::write_string(out, entries[i].first);
    out += ": ";
    out += entries[i].second;
    out += i + 1 < entries.size() ? ",\n" : "\n";
  }
  out += "}\n";
  return out;
}

std::string quoted(std::string_view s) {
  std::string out;
  model::json::write_string(out, s);
  return out;
}

std::expected<void, IoError> put(const std::string& folder, const char* name,
                                 const std::string& bytes) {
  if (auto r = platform::fs::create_folder_all(folder); !r) return r;
  return platform::fs::write_through_temp(folder::join(folder, name), bytes,
                                          platform::fs::sys::replace);
}

}  // namespace

std::string Error::message() const {
  if (const auto* u = std::get_if<Unreadable>(&v)) {
    return "velk cannot read the share of this project: " + u->reason;
  }
  return fmt::format("velk cannot read the share of this project: {} is damaged",
                     std::get<Damaged>(v).path);
}

IoError Error::to_io() const {
  return IoError::of(v.index() == 0 ? IoError::Kind::Other : IoError::Kind::InvalidData, message());
}

std::expected<std::optional<Share>, Error> read(const std::string& folder_path) {
  const std::string path = folder::join(folder_path, kShare);
  auto bytes = read_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return std::nullopt;
  const Error damaged{Error::Damaged{path}};
  auto v = model::json::Parser(base::utf8::decode_lossy(**bytes)).document();
  if (!v || has_repeated_key(**bytes)) return std::unexpected(damaged);
  auto m = members(*v);
  if (!m) return std::unexpected(damaged);
  Share s;
  auto relay = text(member(*m, "relay"));
  auto room = text(member(*m, "roomId"));
  auto user = text(member(*m, "userId"));
  auto member_id = text(member(*m, "memberId"));
  const Json* owner = member(*m, "owner");
  if (!relay || !room || !user || !member_id || !owner || !owner->as_bool()) {
    return std::unexpected(damaged);
  }
  s.relay = std::move(*relay);
  s.room_id = std::move(*room);
  s.user_id = std::move(*user);
  s.member_id = std::move(*member_id);
  s.owner = *owner->as_bool();
  if (const Json* list = member(*m, "members")) {
    auto p = people(list);
    if (!p) return std::unexpected(damaged);
    s.members = std::move(*p);
  }
  if (const Json* role = member(*m, "role"); role && !role->is_null()) {
    auto r = text(role);
    if (r == "owner") s.role = Role::Owner;
    else if (r == "editor") s.role = Role::Editor;
    else if (r == "listener") s.role = Role::Listener;
    else return std::unexpected(damaged);
  }
  for (auto [key, flag] : {std::pair{"removed", &s.removed}, std::pair{"readmitting", &s.readmitting}}) {
    if (const Json* f = member(*m, key)) {
      if (!f->as_bool()) return std::unexpected(damaged);
      *flag = *f->as_bool();
    }
  }
  return s;
}

std::expected<std::optional<Left>, Error> read_left(const std::string& folder_path) {
  const std::string path = folder::join(folder_path, kLeft);
  auto bytes = read_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return std::nullopt;
  const Error damaged{Error::Damaged{path}};
  auto v = model::json::Parser(base::utf8::decode_lossy(**bytes)).document();
  if (!v || has_repeated_key(**bytes)) return std::unexpected(damaged);
  auto m = members(*v);
  if (!m) return std::unexpected(damaged);
  auto user = text(member(*m, "userId"));
  const Json* list = member(*m, "members");
  if (!user || !list) return std::unexpected(damaged);
  auto p = people(list);
  if (!p) return std::unexpected(damaged);
  return Left{std::move(*user), std::move(*p)};
}

std::string encode(const Share& s) {
  std::vector<std::pair<std::string, std::string>> e;
  e.emplace_back("relay", quoted(s.relay));
  e.emplace_back("roomId", quoted(s.room_id));
  e.emplace_back("userId", quoted(s.user_id));
  e.emplace_back("memberId", quoted(s.member_id));
  e.emplace_back("owner", s.owner ? "true" : "false");
  std::string list;
  write_people(list, s.members, 1);
  e.emplace_back("members", std::move(list));
  if (s.role) {
    static constexpr const char* kRoles[] = {"owner", "editor", "listener"};
    e.emplace_back("role", quoted(kRoles[static_cast<int>(*s.role)]));
  }
  if (s.removed) e.emplace_back("removed", "true");
  if (s.readmitting) e.emplace_back("readmitting", "true");
  return object(e);
}

std::string encode(const Left& l) {
  std::string list;
  write_people(list, l.members, 1);
  return object({{"userId", quoted(l.user_id)}, {"members", std::move(list)}});
}

std::string encode(const std::vector<HistoryAuthor>& authors) {
  if (authors.empty()) return "[]\n";
  std::string out = "[\n";
  for (std::size_t i = 0; i < authors.size(); ++i) {
    const HistoryAuthor& a = authors[i];
    indent(out, 1);
    out += "{\n";
    indent(out, 2);
    out += "\"name\": " + quoted(a.name) + ",\n";
    indent(out, 2);
    out += "\"user_ids\": ";
    write_strings(out, a.user_ids, 2);
    out += ",\n";
    indent(out, 2);
    out += "\"color\": " + (a.color ? quoted(*a.color) : std::string("null")) + "\n";
    indent(out, 1);
    out += i + 1 < authors.size() ? "},\n" : "}\n";
  }
  out += "]\n";
  return out;
}

std::expected<void, IoError> write(const std::string& folder_path, const std::optional<Share>& s) {
  if (!s) {
    if (std::remove(folder::join(folder_path, kShare).c_str()) != 0 && errno != ENOENT) {
      return std::unexpected(IoError::last_os());
    }
    return {};
  }
  return put(folder_path, kShare, encode(*s));
}

std::expected<void, IoError> write_left(const std::string& folder_path, const Left& l) {
  return put(folder_path, kLeft, encode(l));
}

}  // namespace velk::store::share
