#include "velk/store/folder.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>

#include "velk/base/utf8.hpp"
#include "velk/model/json/value.hpp"
#include "velk/platform/fs/query.hpp"
#include "velk/platform/fs/sys.hpp"
#include "velk/platform/fs/write.hpp"

namespace velk::store::folder {

namespace fs = std::filesystem;
using model::json::Json;
using model::json::Parser;

namespace {

constexpr std::string_view kUpdatePrefix = R"({"format":"velk.update",)";

std::optional<std::string> read_text(const std::string& path) {
  auto bytes = platform::fs::read_file_at_most(path, std::uint64_t{1} << 40);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

bool ends_with_d(std::string_view name) { return name.size() >= 2 && name.ends_with(".d"); }

// The text a JSON value prints as, or "undefined" for none.
std::string version_text(const Json* v) { return v ? v->write() : std::string("undefined"); }

bool same_path(const std::string& a, const std::string& b) {
  return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

}  // namespace

std::string file_name_text(const std::string& path) {
  return base::utf8::decode_lossy(fs::path(path).filename().native());
}

std::string parent_of(const std::string& path) {
  std::string p = fs::path(path).parent_path().native();
  return p.empty() ? std::string(".") : p;
}

std::string join(const std::string& folder, std::string_view name) {
  return (fs::path(folder) / fs::path(std::string(name))).native();
}

bool is_update_name(std::string_view name) {
  const fs::path p{std::string(name)};
  return p.extension() == ".update" && !p.stem().empty();
}

bool is_folder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

std::expected<void, platform::IoError> make_folder(const std::string& folder) {
  if (auto r = platform::fs::create_folder_all(folder); !r) return r;
  return flush_folder(parent_of(folder));
}

std::string update_dir_of(const std::string& project_file) {
  const std::string base = parent_of(project_file);
  const std::string name = fs::path(project_file).filename().native();
  const std::string fallback = join(base, name + ".d");
  if (!exists(project_file)) {
    std::string candidate = fallback;
    for (std::uint64_t n = 2; exists(candidate) && read_owner(candidate); ++n) {
      candidate = join(base, fmt::format("{} {}.d", name, n));
    }
    return candidate;
  }
  std::optional<std::string> stored_name;
  if (auto doc = stored(project_file)) {
    if (const Json* u = doc->get("updates")) {
      if (const auto* t = u->as_text()) {
        std::string s = t->to_string_lossy();
        if (plain(s) && ends_with_d(s)) stored_name = std::move(s);
      }
    }
  }
  if (!stored_name) return fallback;
  const std::string stored_folder = join(base, *stored_name);
  if (exists(stored_folder)) return stored_folder;
  if (exists(fallback)) return fallback;
  return stored_folder;
}

bool owns(const std::string& project_file, const std::string& update_folder) {
  if (!exists(update_folder)) return true;
  const auto owner = read_owner(update_folder);
  if (owner && owner->retired) return false;
  if (owner && inode_of(project_file) == owner->inode) return true;
  if (rivals_of(project_file, update_folder).empty()) return true;
  if (owner) return false;
  const std::string folder_name = fs::path(update_folder).filename().native();
  if (!ends_with_d(folder_name)) return false;
  return fs::path(project_file).filename().native() ==
         folder_name.substr(0, folder_name.size() - 2);
}

std::optional<Owner> read_owner(const std::string& update_folder) {
  const auto base = read_text(join(update_folder, "base"));
  std::optional<Owner> from_file;
  if (auto text = read_text(join(update_folder, "owner.json"))) {
    if (auto v = Parser(base::utf8::decode_lossy(*text)).document()) {
      const Json* file = v->get("file");
      const Json* inode = v->get("inode");
      if (file && file->as_text() && plain(file->as_text()->to_string_lossy()) && inode &&
          inode->as_text()) {
        Owner o{file->as_text()->to_string_lossy(), inode->as_text()->to_string_lossy(), false};
        if (const Json* r = v->get("retired"); r && r->as_bool()) o.retired = *r->as_bool();
        from_file = std::move(o);
      }
    }
  }
  if (from_file && (!base || *base == from_file->inode)) return from_file;
  if (!from_file && !base) return std::nullopt;
  std::string name = file_name_text(update_folder);
  name = ends_with_d(name) ? name.substr(0, name.size() - 2) : std::string();
  return Owner{std::move(name), *base, false};
}

std::expected<void, platform::IoError> write_owner(const std::string& update_folder,
                                                   const std::string& project_file,
                                                   std::string_view project_id) {
  const auto inode = inode_of(project_file);
  if (!inode) return {};
  const std::string name = file_name_text(project_file);
  const std::string owner_path = join(update_folder, "owner.json");
  if (auto current = read_owner(update_folder);
      current && current->file == name && current->inode == *inode && !current->retired &&
      exists(owner_path)) {
    return {};
  }
  std::string bytes = R"({"file":)";
  model::json::write_string(bytes, name);
  bytes += R"(,"inode":)";
  model::json::write_string(bytes, *inode);
  bytes += R"(,"projectId":)";
  model::json::write_string(bytes, project_id);
  bytes += "}\n";
  if (auto r = platform::fs::write_through_temp(owner_path, bytes, platform::fs::sys::replace);
      !r) {
    return r;
  }
  return platform::fs::write_through_temp(join(update_folder, "base"), *inode,
                                          platform::fs::sys::replace);
}

std::vector<std::string> rivals_of(const std::string& project_file,
                                   const std::string& update_folder) {
  std::vector<std::string> out;
  auto entries = platform::fs::list_folder(parent_of(project_file));
  if (!entries) return out;
  for (const std::string& entry : *entries) {
    if (same_path(entry, project_file)) continue;
    if (fs::path(entry).extension() != ".json") continue;
    if (!platform::fs::is_file(entry)) continue;
    if (!same_path(update_dir_of(entry), update_folder)) continue;
    out.push_back(entry);
  }
  return out;
}

std::optional<std::string> inode_of(const std::string& path) {
  auto file = platform::fs::ReadFile::open(path);
  if (!file) return std::nullopt;
  auto stamp = file->stamp();
  if (!stamp) return std::nullopt;
  return fmt::format("{}", stamp->inode);
}

std::optional<Json> stored(const std::string& project_file) {
  auto text = read_text(project_file);
  if (!text || !base::utf8::is_valid(*text)) return std::nullopt;
  auto v = Parser(*text).document();
  if (!v) return std::nullopt;
  const Json* format = v->get("format");
  const Json* version = v->get("version");
  if (!format || !format->as_text() || !format->as_text()->is("velk.project")) return std::nullopt;
  if (!version || !version->as_number() || *version->as_number() != 2) return std::nullopt;
  return std::move(*v);
}

bool plain(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos;
}

std::string project_name_of(const std::string& project_file) {
  std::string name = file_name_text(project_file);
  if (name.size() >= 10 && name.ends_with(".velk.json")) return name.substr(0, name.size() - 10);
  if (name.size() >= 5 && name.ends_with(".json")) return name.substr(0, name.size() - 5);
  return name;
}

namespace {

// Whole lines from `start`; the last complete line must parse as JSON.
Updates read_lines(std::string_view bytes, std::size_t start, std::uint64_t offset) {
  Updates out;
  std::size_t consumed = start;
  std::size_t at = start;
  while (at < bytes.size()) {
    const std::size_t nl = bytes.find('\n', at);
    if (nl == std::string_view::npos) break;
    const std::string_view line = bytes.substr(at, nl - at);
    if (nl + 1 == bytes.size() && !Parser(base::utf8::decode_lossy(line)).document()) break;
    out.updates.emplace_back(line);
    at = nl + 1;
    consumed = at;
  }
  out.offset = offset + consumed;
  return out;
}

}  // namespace

std::expected<Updates, Error> updates_of(std::string_view bytes, std::uint64_t offset,
                                         const std::string& path, std::string_view project_id) {
  if (offset != 0) return read_lines(bytes, 0, offset);
  if (bytes.starts_with(kUpdatePrefix)) {
    const std::size_t nl = bytes.find('\n');
    const std::string_view header = bytes.substr(0, nl);
    auto v = Parser(base::utf8::decode_lossy(header)).document();
    if (!v) return std::unexpected(Error::other(fmt::format("{}: {}", path, v.error())));
    const Json* version = v->get("version");
    if (!version || !version->as_number() || *version->as_number() != 1) {
      return std::unexpected(Error::other_version(fmt::format(
          "{} is update file version {}; this velk reads version 1.", path, version_text(version))));
    }
    const Json* id = v->get("projectId");
    if (!id || !id->as_text() || !id->as_text()->is(project_id)) {
      return std::unexpected(Error::other(fmt::format(
          "{} is not a velk update file for project \"{}\".", path, project_id)));
    }
    if (nl == std::string_view::npos) return Updates{{}, bytes.size()};
    return read_lines(bytes, nl + 1, 0);
  }
  std::string name = fs::path(path).filename().native();
  if (name.empty()) name = path;
  const auto not_project = [&] {
    return std::unexpected(Error::other(fmt::format("{} is not a velk project file.", name)));
  };
  auto v = Parser(base::utf8::decode_lossy(bytes)).document();
  if (!v || !v->as_object()) return not_project();
  const Json* format = v->get("format");
  const bool is_project = format && format->as_text() && format->as_text()->is("velk.project");
  if (is_project) {
    const Json* version = v->get("version");
    if (!version || !version->as_number() || *version->as_number() != 2) {
      return std::unexpected(Error::other_version(fmt::format(
          "{} is project file version {}; this velk reads version 2.", path, version_text(version))));
    }
  }
  const Json* id = v->get("projectId");
  const Json* log = v->get("log");
  if (!is_project || !id || !id->as_text() || !id->as_text()->is(project_id) || !log ||
      !log->as_text()) {
    return not_project();
  }
  Updates out;
  out.updates.push_back(base64_decode(log->as_text()->to_string_lossy()));
  return out;
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                            (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                            std::uint32_t(std::uint8_t(bytes[i + 2]));
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (rest == 2) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string base64_decode(std::string_view text) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+' || c == '-') v = 62;
    else if (c == '/' || c == '_') v = 63;
    else if (c == '=') break;
    if (v < 0) continue;
    acc = (acc << 6) | std::uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return out;
}

std::string encode_base(std::string_view project_id, std::string_view log,
                        const std::optional<std::string>& updates) {
  std::string out = R"({"format":"velk.project","version":2,"projectId":)";
  model::json::write_string(out, project_id);
  out += R"(,"log":")";
  out += base64_encode(log);
  out += '"';
  if (updates) {
    out += R"(,"updates":)";
    model::json::write_string(out, *updates);
  }
  out += "}\n";
  return out;
}

std::string snapshot_header(std::string_view project_id, const std::vector<Covered>& covered) {
  std::string out = R"({"format":"velk.snapshot","version":1,"projectId":)";
  model::json::write_string(out, project_id);
  out += R"(,"files":{)";
  bool first = true;
  for (const Covered& c : covered) {
    if (!first) out += ',';
    first = false;
    model::json::write_string(out, c.path);
    out += R"(:{"ino":)";
    model::json::write_number(out, static_cast<double>(c.inode));
    out += fmt::format(R"(,"offset":{}}})", c.offset);
  }
  out += "}}\n";
  return out;
}

std::string update_header(std::string_view project_id) {
  std::string out = R"({"format":"velk.update","version":1,"projectId":)";
  model::json::write_string(out, project_id);
  out += "}\n";
  return out;
}

std::expected<void, platform::IoError> flush_folder(const std::string& folder) {
  auto r = platform::fs::sys::sync_folder(folder);
  if (!r) {
    const auto& e = r.error();
    if (e.kind() == platform::IoError::Kind::Unsupported ||
        e.kind() == platform::IoError::Kind::InvalidInput || e.raw_os_error() == EINVAL ||
        e.raw_os_error() == ENOTSUP) {
      return {};
    }
  }
  return r;
}

}  // namespace velk::store::folder
