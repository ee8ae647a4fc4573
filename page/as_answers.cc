/*
 * Writes the facts of one AS as a JSON document, or its links as CSV, while the directory is being
 * read. An AsWalk hands over one neighbour, route or port at a time; a callback formats it into
 * the sink's text and then calls pass_on, so the answer need not be held whole. The JSON members
 * are written by hand in a fixed order, and each array member brings the comma before itself, so
 * the order of calls in write_as_json is part of the format.
 */
#include "page/as_answers.h"

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/csv.h"
#include "base/json_text.h"
#include "base/text.h"
#include "lookups/address_records.h"
#include "lookups/origin_rows.h"

namespace tessarin {
namespace {

// Passed as the limit of each walk, so that the answers are not cut to a page's share of entries.
constexpr uint64_t kEvery = std::numeric_limits<uint64_t>::max();

// The names the relations' arrays go by in the document, in walking order.
constexpr std::string_view kRelationMembers[] = {"providers", "customers",
                                                 "peer_networks"};

// The start of each member of a row object, `"name": ` with the ", " before
// every one but the first, written once for every row of the answer.
std::vector<std::string> row_keys(const std::vector<std::string>& columns) {
  // An empty list marks the first column, so columns asn and name give the keys "asn": and then ,
  // "name": with the comma in front.
  std::vector<std::string> keys;
  keys.reserve(columns.size());
  for (const std::string& column : columns) {
    std::string key = keys.empty() ? "" : ", ";
    append_json_string(key, column);
    key += ": ";
    keys.push_back(std::move(key));
  }
  return keys;
}

// Keys and row are paired by position, so the keys must come from the columns the row was read
// with. If the two differ in length, the shorter one ends the object.
void append_row(std::string& out, const std::vector<std::string>& keys,
                const std::optional<DirectoryRow>& row) {
  if (!row) {
    out += "null";
    return;
  }
  out += '{';
  for (size_t i = 0; i < keys.size() && i < row->size(); ++i) {
    out += keys[i];
    append_json_value(out, (*row)[i]);
  }
  out += '}';
}

// Text as a string, or null where there is none.
void append_text_or_null(std::string& out, std::string_view text) {
  if (text.empty()) {
    out += "null";
  } else {
    append_json_string(out, text);
  }
}

// One array member, entry by entry: each entry on a line of its own,
// indented by four; "[]" when there is none.
class ArrayMember {
 public:
  // Writes a comma first, so the surrounding object must already hold a member; write_as_json puts
  // asn, row and counts before any array.
  ArrayMember(BodySink& sink, std::string_view name) : sink_(sink) {
    std::string& out = sink_.text();
    out += ",\n  ";
    append_json_string(out, name);
    out += ": [";
  }
  // The text to write the next entry into.
  std::string& next_entry() {
    // The count is tested before it is raised: the first entry gets a line break alone, each later
    // one a comma as well. No comma is left after the last entry, which JSON would reject.
    sink_.text() += entries_++ == 0 ? "\n    " : ",\n    ";
    return sink_.text();
  }
  // No destructor does this, so whoever opens an array must close it after its last entry.
  void close() { sink_.text() += entries_ == 0 ? "]" : "\n  ]"; }

 private:
  BodySink& sink_;
  uint64_t entries_ = 0;
};

void append_counts(std::string& out, const LinkCounts& counts) {
  out += "{\"providers\": ";
  append_number_text(out, counts.providers);
  out += ", \"customers\": ";
  append_number_text(out, counts.customers);
  out += ", \"peer_networks\": ";
  append_number_text(out, counts.peer_networks);
  out += ", \"customer_cone\": ";
  append_number_text(out, counts.customer_cone);
  out += '}';
}

// The member names and kRelationsInOrder are read with the same index. Reordering one without the
// other would file customers under providers, for example.
void write_relations(AsWalk& walk, uint32_t asn,
                     const std::vector<std::string>& keys, BodySink& sink) {
  for (size_t i = 0; i < std::size(kRelationsInOrder); ++i) {
    if (!walk.has_links()) {
      sink.text() += ",\n  ";
      append_json_string(sink.text(), kRelationMembers[i]);
      sink.text() += ": null";
      continue;
    }
    ArrayMember array(sink, kRelationMembers[i]);
    walk.walk_neighbours(
        asn, kRelationsInOrder[i], kEvery, [&](const Neighbour& neighbour) {
          std::string& out = array.next_entry();
          out += "{\"asn\": ";
          append_number_text(out, static_cast<int64_t>(neighbour.asn));
          out += ", \"customer_cone\": ";
          append_number_text(out, neighbour.customer_cone);
          out += ", \"source\": ";
          append_text_or_null(out, neighbour.source);
          out += ", \"row\": ";
          append_row(out, keys, neighbour.row);
          out += '}';
          // Called when the entry is complete, once per neighbour, so the text waiting in the sink
          // need not grow with the number of links.
          sink.pass_on();
        });
    array.close();
  }
}

void write_routes(AsWalk& walk, uint32_t asn, BodySink& sink) {
  if (!walk.has_routes()) {
    // Null says that the directory has no routes table; a table without routes for this AS gives
    // an empty array instead.
    sink.text() += ",\n  \"routes\": null";
    return;
  }
  ArrayMember array(sink, "routes");
  walk.walk_routes(asn, kEvery, [&](const AsRoute& route) {
    std::string& out = array.next_entry();
    out += "{\"prefix\": ";
    append_json_string(out, route.prefix);
    out += ", \"peers\": ";
    append_number_text(out, route.peers);
    out += ", \"rpki\": ";
    append_text_or_null(out, route.rpki);
    out += '}';
    sink.pass_on();
  });
  array.close();
}

// Leaves both the ports array and the exchange object open; write_exchanges adds the closing
// brackets once it knows that no more ports follow.
void append_exchange_head(std::string& out, const Exchange& exchange) {
  out += "{\"id\": ";
  append_number_text(out, exchange.id);
  out += ", \"name\": ";
  append_json_string(out, exchange.name);
  out += ", \"city\": ";
  append_json_string(out, exchange.city);
  out += ", \"country\": ";
  append_json_string(out, exchange.country);
  out += ", \"ports\": [";
}

void append_port(std::string& out, const ExchangePort& port) {
  out += "{\"address\": ";
  append_json_string(out, port.address);
  out += ", \"lan\": ";
  append_number_text(out, port.lan);
  out += ", \"speed\": ";
  append_number_text(out, port.speed);
  out += ", \"route_server\": ";
  out += port.route_server ? "true" : "false";
  out += ", \"operational\": ";
  out += port.operational ? "true" : "false";
  out += '}';
}

// One entry per exchange, its ports inside it: the walk hands each
// exchange's ports on together, so an exchange closes when the next one
// starts.
void write_exchanges(AsWalk& walk, uint32_t asn, BodySink& sink) {
  if (!walk.has_exchanges()) {
    sink.text() += ",\n  \"exchanges\": null";
    return;
  }
  ArrayMember array(sink, "exchanges");
  bool open = false;
  int64_t exchange_id = 0;
  walk.walk_ports(asn, kEvery, [&](const AsPort& port) {
    // The open flag is needed beside the id, because exchange_id starts at 0 and a first exchange
    // with id 0 would otherwise be taken for a continuation. Ports at exchanges 1, 1, 2 give head
    // 1, port, comma, port, close, head 2, port.
    if (open && port.exchange.id == exchange_id) {
      sink.text() += ", ";
    } else {
      // Must come before next_entry, which writes the comma between two exchanges.
      if (open) sink.text() += "]}";
      append_exchange_head(array.next_entry(), port.exchange);
      open = true;
      exchange_id = port.exchange.id;
    }
    append_port(sink.text(), port.port);
    sink.pass_on();
  });
  // The last exchange has no successor to close it. Without any port nothing was opened, and the
  // array stays empty.
  if (open) sink.text() += "]}";
  array.close();
}

void write_sources(AsWalk& walk, BodySink& sink) {
  ArrayMember array(sink, "sources");
  for (const DataAge& age : walk.ages()) {
    std::string& out = array.next_entry();
    out += "{\"source\": ";
    append_json_string(out, age.source);
    out += ", \"date\": ";
    append_text_or_null(out, age.date);
    out += ", \"date_is\": ";
    // Without a date there is nothing to qualify, so date_is is null together with date.
    if (age.date.empty()) {
      out += "null";
    } else {
      out += age.date_is_fetch ? "\"fetched\"" : "\"data\"";
    }
    out += '}';
  }
  array.close();
}

}  // namespace

// The keys are built once here and shared by the AS's own row and its neighbours' rows, which have
// the same columns.
void write_as_json(AsWalk& walk, uint32_t asn, BodySink& sink) {
  const std::vector<std::string> keys = row_keys(walk.columns());
  std::string& out = sink.text();
  out += "{\n  \"asn\": ";
  append_number_text(out, static_cast<int64_t>(asn));
  out += ",\n  \"row\": ";
  append_row(out, keys, walk.row(asn));
  out += ",\n  \"counts\": ";
  if (walk.has_links()) {
    append_counts(out, walk.counts(asn));
  } else {
    out += "null";
  }
  write_relations(walk, asn, keys, sink);
  write_routes(walk, asn, sink);
  write_exchanges(walk, asn, sink);
  write_sources(walk, sink);
  // No pass_on follows, so the end of the document is still in the sink's text on return.
  sink.text() += "\n}\n";
}

void write_links_csv(AsWalk& walk, uint32_t asn, BodySink& sink) {
  const std::vector<std::string>& columns = walk.columns();
  std::string& out = sink.text();
  out += "relation";
  for (const std::string& column : columns) {
    out += ',';
    append_csv_field(out, column);
  }
  out += "\r\n";
  for (std::string_view relation : kRelationsInOrder) {
    walk.walk_neighbours(
        asn, relation, kEvery, [&](const Neighbour& neighbour) {
          std::string& record = sink.text();
          // No comma is written after the relation, so the tail has to begin with its own.
          record += relation;
          // The column count is passed so that a neighbour without a directory row can still fill
          // as many fields as the header names.
          append_origin_tail(
              record, neighbour.row
                          ? *neighbour.row
                          : missing_origin_row(neighbour.asn, columns.size()));
          record += "\r\n";
          sink.pass_on();
        });
  }
}

}  // namespace tessarin
