#include "directory_builder/readers/peeringdb_net.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "directory_builder/readers/name_text.h"

namespace tessarin::directory_builder {
namespace {

using Json = nlohmann::json;

// The full listing is tens of megabytes, and a document tree of it costs
// several times that; the events of the SAX interface are enough to pick the
// three members out of each object as it goes by.
class NetListing : public nlohmann::json_sax<Json> {
 public:
  NetListing(RecordSink& sink, bool dump) : sink_(sink), dump_(dump) {}

  bool found_list() const { return list_depth_ != kNoList; }

  bool start_object(std::size_t) override {
    open_container();
    if (at_item_level()) begin_item(true);
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    if (in_item_ && depth_ == list_depth_) finish_item();
    return true;
  }
  bool start_array(std::size_t) override {
    open_container();
    // The root itself is the list, or the list is the root's "data"; in a
    // dump, the "data" of the root's "net".
    if (list_depth_ == kNoList &&
        (dump_ ? depth_ == 2 && root_key_ == "net" && answer_key_ == "data"
               : (depth_ == 0) || (depth_ == 1 && root_key_ == "data"))) {
      list_depth_ = depth_ + 1;
    } else if (at_item_level()) {
      begin_item(false);
    } else if (in_item_ && depth_ == list_depth_ + 1 && key_ == "info_types") {
      in_types_ = true;
    }
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    if (depth_ == list_depth_ - 1) list_depth_ = kListDone;
    if (in_types_ && depth_ == list_depth_ + 1) in_types_ = false;
    if (in_item_ && depth_ == list_depth_ && !item_is_object_) finish_item();
    return true;
  }
  bool key(string_t& key) override {
    if (depth_ == 1) root_key_ = key;
    if (depth_ == 2) answer_key_ = key;
    if (in_item_ && depth_ == list_depth_ + 1) key_ = key;
    return true;
  }

  bool null() override { return scalar(std::nullopt, std::nullopt); }
  bool boolean(bool) override { return scalar(std::nullopt, std::nullopt); }
  bool number_integer(number_integer_t value) override {
    return scalar(std::nullopt, value < 0 ? std::optional<uint64_t>()
                                          : static_cast<uint64_t>(value));
  }
  bool number_unsigned(number_unsigned_t value) override {
    return scalar(std::nullopt, value);
  }
  bool number_float(number_float_t, const string_t&) override {
    return scalar(std::nullopt, std::nullopt);
  }
  bool string(string_t& value) override { return scalar(value, std::nullopt); }
  bool binary(binary_t&) override { return true; }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    // The library's message starts with its own error id in brackets, which
    // means nothing to a user; the rest names line, column and the fault.
    std::string_view message = error.what();
    const size_t id_end = message.find("] ");
    if (message.starts_with('[') && id_end != std::string_view::npos) {
      message.remove_prefix(id_end + 2);
    }
    error_ = "not valid JSON (" + std::string(message) + ")";
    return false;
  }
  const std::string& error() const { return error_; }

 private:
  static constexpr int kNoList = -1;
  static constexpr int kListDone = -2;

  bool at_item_level() const { return depth_ == list_depth_ && depth_ > 0; }

  void open_container() {
    if (depth_ == 0) root_key_.clear();
  }

  void begin_item(bool is_object) {
    ++items_;
    in_item_ = true;
    item_is_object_ = is_object;
    asn_text_.clear();
    asn_.reset();
    has_asn_ = false;
    name_.clear();
    type_.clear();
    types_.clear();
    key_.clear();
  }

  // A value: either a member of the current item, one entry of its
  // "info_types", or an item of the list that is not an object at all.
  bool scalar(std::optional<std::string_view> text,
              std::optional<uint64_t> number) {
    if (at_item_level()) {
      ++items_;
      reject("is not an object");
      return true;
    }
    if (in_types_ && depth_ == list_depth_ + 2) {
      if (text) types_.emplace_back(*text);
      return true;
    }
    if (!in_item_ || depth_ != list_depth_ + 1) return true;
    if (key_ == "asn") {
      has_asn_ = true;
      if (number && *number <= UINT32_MAX)
        asn_ = static_cast<uint32_t>(*number);
      if (text) asn_text_ = *text;
    } else if (key_ == "name" && text) {
      name_ = *text;
    } else if (key_ == "info_type" && text) {
      type_ = *text;
    }
    return true;
  }

  void finish_item() {
    in_item_ = false;
    in_types_ = false;
    if (!item_is_object_) {
      reject("is not an object");
      return;
    }
    if (!has_asn_) {
      reject("has no \"asn\"");
      return;
    }
    if (!asn_) {
      reject("\"asn\" is not an AS number" +
             (asn_text_.empty() ? std::string() : " (\"" + asn_text_ + "\")"));
      return;
    }
    record_ = Record{};
    record_.asn = *asn_;
    record_.name = clean_name(name_);
    record_.type = clean_name(type_);
    // Networks described with the newer multi-choice field may leave the
    // single one empty; the choices are then listed in their order.
    if (record_.type.empty()) {
      for (const std::string& choice : types_) {
        const std::string cleaned = clean_name(choice);
        if (cleaned.empty()) continue;
        if (!record_.type.empty()) record_.type += ", ";
        record_.type += cleaned;
      }
    }
    sink_.accept(record_);
  }

  void reject(const std::string& reason) {
    sink_.reject("object " + std::to_string(items_) + ": " + reason);
  }

  RecordSink& sink_;
  int depth_ = 0;
  int list_depth_ = kNoList;  // depth of the list's items, once found
  const bool dump_;
  std::string root_key_;    // the root member being read
  std::string answer_key_;  // the member of root_key_ being read
  bool in_item_ = false;
  bool item_is_object_ = false;
  bool in_types_ = false;
  uint64_t items_ = 0;
  std::string key_;  // the item member being read
  bool has_asn_ = false;
  std::optional<uint32_t> asn_;
  std::string asn_text_;
  std::string name_;
  std::string type_;
  std::vector<std::string> types_;
  Record record_;
  std::string error_;
};

}  // namespace

void read_peeringdb_net(std::FILE* file, const std::string& label,
                        RecordSink& sink) {
  NetListing listing(sink, false);
  errno = 0;
  const bool parsed = Json::sax_parse(file, &listing);
  if (std::ferror(file)) {
    throw SourceError("cannot read " + label + ": " +
                      std::strerror(errno != 0 ? errno : EIO));
  }
  if (!parsed) throw SourceError(label + ": " + listing.error());
  if (!listing.found_list()) {
    throw SourceError(label +
                      ": no \"data\" list of networks (not a PeeringDB net "
                      "listing?)");
  }
}

void read_peeringdb_dump_net(std::string_view text, const std::string& label,
                             RecordSink& sink) {
  NetListing listing(sink, true);
  if (!Json::sax_parse(text.begin(), text.end(), &listing)) {
    throw SourceError(label + ": " + listing.error());
  }
}

}  // namespace tessarin::directory_builder
