#include "directory_builder/readers/peeringdb_exchanges.h"

#include <simdjson.h>

#include <array>
#include <cstdint>
#include <utility>

namespace tessarin::directory_builder {
namespace {

namespace ondemand = simdjson::ondemand;

std::string_view skip_json_space(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' ||
                           text.front() == '\n' || text.front() == '\r')) {
    text.remove_prefix(1);
  }
  return text;
}

// The text of the "data" list's first record, from its "{" to its first
// "}": records of the listings read here hold no nested object before the
// members that tell them apart.
std::string_view first_record(std::string_view head) {
  for (size_t at = head.find("\"data\""); at != std::string_view::npos;
       at = head.find("\"data\"", at + 1)) {
    std::string_view rest = skip_json_space(head.substr(at + 6));
    if (!rest.starts_with(':')) continue;
    rest = skip_json_space(rest.substr(1));
    if (!rest.starts_with('[')) continue;
    rest = skip_json_space(rest.substr(1));
    if (!rest.starts_with('{')) return {};
    return rest.substr(0, rest.find('}'));
  }
  return {};
}

// `text` in double quotes. (Built by appending: g++ 12 warns wrongly about
// a literal plus a string made of a view.)
std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  out += text;
  out += '"';
  return out;
}

bool has_member(std::string_view record, std::string_view name) {
  const std::string key = quoted(name);
  for (size_t at = record.find(key); at != std::string_view::npos;
       at = record.find(key, at + 1)) {
    if (skip_json_space(record.substr(at + key.size())).starts_with(':')) {
      return true;
    }
  }
  return false;
}

// The objects a dump holds, each under its own name; it may open with any.
constexpr std::string_view kDumpObjects[] = {
    "as_set", "campus", "carrier", "carrierfac", "fac",      "ix",  "ixfac",
    "ixlan",  "ixpfx",  "net",     "netfac",     "netixlan", "org", "poc"};

constexpr const char* kObjectNames[] = {"ix", "ixlan", "ixpfx", "netixlan"};

// The members read, by their place in kMemberNames.
enum Member {
  kId,
  kName,
  kCity,
  kCountry,
  kIxId,
  kIxLanId,
  kPrefix,
  kAsn,
  kIpAddr4,
  kIpAddr6,
  kSpeed,
  kIsRsPeer,
  kOperational,
  kOther
};
constexpr std::string_view kMemberNames[] = {
    "id",       "name",       "city",       "country", "ix_id",
    "ixlan_id", "prefix",     "asn",        "ipaddr4", "ipaddr6",
    "speed",    "is_rs_peer", "operational"};

// One member's value: its text when a string, its number when a whole
// number from 0 up, its truth when a boolean.
struct Scalar {
  bool seen = false;
  std::optional<std::string_view> text;
  std::optional<uint64_t> number;
  std::optional<bool> flag;

  std::optional<uint32_t> id() const {
    if (!number || *number > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(*number);
  }
};

class ExchangeReader {
 public:
  ExchangeReader(const PaddedText& text, const std::string& label,
                 ExchangeSink& sink)
      : text_(text), label_(label), sink_(sink) {}

  void read_listing() {
    ondemand::object root = root_object("a \"data\" list");
    const std::optional<PeeringDbObject> object =
        peeringdb_exchange_object(text_.view());
    bool found = false;
    for (auto member : root) {
      ondemand::field field;
      if (const auto error = std::move(member).get(field)) fail(error);
      if (found || !field.key().is_equal("data")) continue;
      found = true;
      read_list(field.value(), object);
    }
    if (!found) refuse("no \"data\" list");
  }

  void read_dump() {
    ondemand::object root = root_object("the PeeringDB objects");
    for (auto member : root) {
      ondemand::field field;
      if (const auto error = std::move(member).get(field)) fail(error);
      std::string_view key;
      if (const auto error = field.unescaped_key().get(key)) fail(error);
      for (size_t i = 0; i < std::size(kObjectNames); ++i) {
        if (key != kObjectNames[i]) continue;
        ondemand::object answer;
        if (const auto error = field.value().get_object().get(answer)) {
          if (error != simdjson::INCORRECT_TYPE) fail(error);
          refuse(quoted(key) + " is not an object");
        }
        for (auto inner : answer) {
          ondemand::field data;
          if (const auto error = std::move(inner).get(data)) fail(error);
          if (!data.key().is_equal("data")) continue;
          read_list(data.value(), static_cast<PeeringDbObject>(i));
        }
      }
    }
  }

 private:
  ondemand::object root_object(const std::string& wanted) {
    if (const auto error = parser_.iterate(text_.padded()).get(document_)) {
      fail(error);
    }
    ondemand::object root;
    if (const auto error = document_.get_object().get(root)) {
      if (error != simdjson::INCORRECT_TYPE) fail(error);
      refuse("not a JSON object holding " + wanted);
    }
    return root;
  }

  void read_list(ondemand::value value, std::optional<PeeringDbObject> object) {
    ondemand::array list;
    if (const auto error = value.get_array().get(list)) {
      if (error != simdjson::INCORRECT_TYPE) fail(error);
      refuse("\"data\" is not a list");
    }
    for (auto item : list) {
      ondemand::value record;
      if (const auto error = std::move(item).get(record)) fail(error);
      if (!object) refuse("not a listing of PeeringDB exchange objects");
      read_record(record, *object);
    }
  }

  void read_scalar(ondemand::value& value, Scalar& scalar) {
    scalar.seen = true;
    ondemand::json_type type;
    if (const auto error = value.type().get(type)) fail(error);
    if (type == ondemand::json_type::string) {
      std::string_view text;
      if (const auto error = value.get_string().get(text)) fail(error);
      scalar.text = text;
    } else if (type == ondemand::json_type::number) {
      uint64_t number = 0;
      if (value.get_uint64().get(number) == simdjson::SUCCESS) {
        scalar.number = number;
      }
    } else if (type == ondemand::json_type::boolean) {
      bool flag = false;
      if (const auto error = value.get_bool().get(flag)) fail(error);
      scalar.flag = flag;
    }
  }

  void read_record(ondemand::value& value, PeeringDbObject object) {
    const auto kind = static_cast<size_t>(object);
    position_ = std::string(kObjectNames[kind]) + " " +
                std::to_string(++items_[kind]) + ": ";
    ondemand::object record;
    if (const auto error = value.get_object().get(record)) {
      if (error != simdjson::INCORRECT_TYPE) fail(error);
      reject("is not an object");
      return;
    }
    std::array<Scalar, kOther> fields;
    for (auto member : record) {
      ondemand::field field;
      if (const auto error = std::move(member).get(field)) fail(error);
      std::string_view key;
      if (const auto error = field.unescaped_key().get(key)) fail(error);
      for (int i = 0; i < kOther; ++i) {
        if (key != kMemberNames[i] || fields[i].seen) continue;
        ondemand::value member_value = field.value();
        read_scalar(member_value, fields[i]);
        break;
      }
    }
    switch (object) {
      case PeeringDbObject::kIx:
        return read_exchange(fields);
      case PeeringDbObject::kIxLan:
        return read_lan(fields);
      case PeeringDbObject::kIxPrefix:
        return read_prefix(fields);
      case PeeringDbObject::kNetIxLan:
        return read_port(fields);
    }
  }

  // The ids named by `members`, all of them usable, or false after
  // rejecting the record for the first that is not.
  template <size_t N>
  bool ids(const std::array<Scalar, kOther>& fields, const Member (&members)[N],
           uint32_t (&out)[N]) {
    for (size_t i = 0; i < N; ++i) {
      const std::optional<uint32_t> id = fields[members[i]].id();
      if (!id) {
        reject(std::string("has no usable ") +
               quoted(kMemberNames[members[i]]));
        return false;
      }
      out[i] = *id;
    }
    return true;
  }

  void read_exchange(const std::array<Scalar, kOther>& fields) {
    uint32_t id[1];
    if (!ids(fields, {kId}, id)) return;
    sink_.accept(ExchangeRecord{id[0], fields[kName].text.value_or(""),
                                fields[kCity].text.value_or(""),
                                fields[kCountry].text.value_or("")});
  }

  void read_lan(const std::array<Scalar, kOther>& fields) {
    uint32_t id[2];
    if (!ids(fields, {kId, kIxId}, id)) return;
    sink_.accept(LanRecord{id[0], id[1]});
  }

  void read_prefix(const std::array<Scalar, kOther>& fields) {
    uint32_t id[1];
    if (!ids(fields, {kIxLanId}, id)) return;
    const std::string_view text = fields[kPrefix].text.value_or("");
    const std::optional<IpPrefix> prefix = parse_ip_prefix(text);
    if (!prefix || prefix->is_address) {
      reject(std::string("\"prefix\" ") + quoted(text) + " is not a prefix");
      return;
    }
    sink_.accept(LanPrefixRecord{id[0], *prefix});
  }

  void read_port(const std::array<Scalar, kOther>& fields) {
    uint32_t id[3];
    if (!ids(fields, {kIxId, kIxLanId, kAsn}, id)) return;
    PortRecord port;
    port.exchange = id[0];
    port.lan = id[1];
    port.asn = id[2];
    port.speed = fields[kSpeed].number.value_or(0);
    port.route_server = fields[kIsRsPeer].flag.value_or(false);
    port.operational = fields[kOperational].flag.value_or(true);
    for (const bool v4 : {true, false}) {
      const Scalar& field = fields[v4 ? kIpAddr4 : kIpAddr6];
      // A port without an address of a family leaves it null or empty.
      if (!field.text || field.text->empty()) continue;
      const std::optional<IpPrefix> address = parse_ip_prefix(*field.text);
      if (!address || !address->is_address || address->is_v4 != v4) {
        reject(quoted(v4 ? "ipaddr4" : "ipaddr6") + " " + quoted(*field.text) +
               " is not an " + (v4 ? "IPv4" : "IPv6") + " address");
        continue;
      }
      port.address = *address;
      sink_.accept(port);
    }
  }

  void reject(const std::string& reason) { sink_.reject(position_ + reason); }

  [[noreturn]] void refuse(const std::string& what) {
    throw SourceError(label_ + ": " + what);
  }

  [[noreturn]] void fail(simdjson::error_code error) {
    throw SourceError(
        label_ + ": not valid JSON" +
        (position_.empty() ? std::string(": ") : " in " + position_) +
        simdjson::error_message(error));
  }

  const PaddedText& text_;
  const std::string& label_;
  ExchangeSink& sink_;
  ondemand::parser parser_;
  ondemand::document document_;
  std::array<uint64_t, std::size(kObjectNames)> items_{};
  std::string position_;  // "ix 3: ", of the record being read
};

}  // namespace

std::optional<PeeringDbObject> peeringdb_exchange_object(
    std::string_view head) {
  const std::string_view record = first_record(head);
  if (record.empty()) return std::nullopt;
  const auto has = [&](std::string_view name) {
    return has_member(record, name);
  };
  if (has("ixlan_id")) {
    if (has("ipaddr4") || has("ipaddr6")) return PeeringDbObject::kNetIxLan;
    if (has("prefix")) return PeeringDbObject::kIxPrefix;
    return std::nullopt;
  }
  if (has("asn")) return std::nullopt;
  if (has("ix_id")) return PeeringDbObject::kIxLan;
  if (has("name") && has("city") && has("country") && !has("address1") &&
      !has("latitude")) {
    return PeeringDbObject::kIx;
  }
  return std::nullopt;
}

bool looks_like_peeringdb_dump(std::string_view head) {
  std::string_view rest = skip_json_space(head);
  if (!rest.starts_with('{')) return false;
  rest = skip_json_space(rest.substr(1));
  if (!rest.starts_with('"')) return false;
  const size_t end = rest.find('"', 1);
  if (end == std::string_view::npos) return false;
  const std::string_view key = rest.substr(1, end - 1);
  rest = skip_json_space(rest.substr(end + 1));
  if (!rest.starts_with(':')) return false;
  rest = skip_json_space(rest.substr(1));
  if (!rest.starts_with('{')) return false;
  for (const std::string_view object : kDumpObjects) {
    if (key == object) return true;
  }
  return false;
}

void read_peeringdb_exchanges(const PaddedText& text, const std::string& label,
                              bool dump, ExchangeSink& sink) {
  ExchangeReader reader(text, label, sink);
  if (dump) {
    reader.read_dump();
  } else {
    reader.read_listing();
  }
}

}  // namespace tessarin::directory_builder
