#include "lookups/origin_rows.h"

#include <string_view>
#include <unordered_map>

#include "base/ascii.h"
#include "base/asn_text.h"
#include "base/sqlite_handles.h"
#include "lookups/directory.h"

namespace tessarin {
namespace {

// Whether an index starts with the ASN column, so that an equality on it is
// a point lookup rather than a scan of the table.
bool asn_is_indexed(sqlite3* db) {
  Statement statement = prepare_directory_statement(
      db,
      "SELECT 1 FROM pragma_index_list('asn') AS list, "
      "pragma_index_info(list.name) AS info "
      "WHERE info.seqno = 0 AND info.name = 'asn' COLLATE NOCASE");
  return step_directory(db, statement.get(), "read rows");
}

std::vector<std::string> column_names(sqlite3_stmt* statement) {
  std::vector<std::string> names;
  for (int i = 0; i < sqlite3_column_count(statement); ++i) {
    const char* name = sqlite3_column_name(statement, i);
    names.emplace_back(name == nullptr ? "" : name);
  }
  return names;
}

// The stored forms an ASN is looked up by: the integer, its digits, and the
// digits after "AS" in each letter case.
constexpr int kForms = 6;
constexpr const char* kLetterCases[] = {"AS", "as", "As", "aS"};

void bind_form(sqlite3* db, sqlite3_stmt* statement, int64_t origin, int form,
               std::string& text) {
  int code;
  if (form == 0) {
    code = sqlite3_bind_int64(statement, 1, origin);
  } else {
    text = form == 1 ? std::to_string(origin)
                     : kLetterCases[form - 2] + std::to_string(origin);
    code = sqlite3_bind_text(statement, 1, text.data(),
                             static_cast<int>(text.size()), SQLITE_STATIC);
  }
  if (code != SQLITE_OK) fail_directory(db, code, "bind ASN");
}

// The ASN a row's first column names, reading nothing else of the row.
std::optional<int64_t> first_column_asn(sqlite3_stmt* statement, int column) {
  DirectoryValue value;
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      value = static_cast<int64_t>(sqlite3_column_int64(statement, column));
      break;
    case SQLITE_FLOAT:
      value = sqlite3_column_double(statement, column);
      break;
    case SQLITE_TEXT: {
      const unsigned char* text = sqlite3_column_text(statement, column);
      value = std::string(
          reinterpret_cast<const char*>(text),
          static_cast<size_t>(sqlite3_column_bytes(statement, column)));
      break;
    }
    default:
      return std::nullopt;
  }
  return stored_asn_number(value);
}

void scan_once(sqlite3* db, const std::vector<int64_t>& origins,
               OriginRows& found) {
  Statement statement = prepare_directory_statement(db, "SELECT * FROM asn");
  found.columns = column_names(statement.get());
  std::unordered_map<int64_t, size_t> wanted;
  for (size_t i = 0; i < origins.size(); ++i) wanted.emplace(origins[i], i);
  std::vector<std::optional<DirectoryRow>> rows(origins.size());
  while (!wanted.empty() && step_directory(db, statement.get(), "read rows")) {
    // Only the ASN is read for the rows that are not asked for.
    const std::optional<int64_t> number = first_column_asn(statement.get(), 0);
    if (!number) continue;
    auto it = wanted.find(*number);
    if (it == wanted.end()) continue;
    DirectoryRow row(found.columns.size());
    read_directory_row(db, statement.get(), row);
    rows[it->second] = std::move(row);
    wanted.erase(it);
  }
  for (size_t i = 0; i < origins.size(); ++i) {
    found.rows.push_back(
        rows[i] ? std::move(*rows[i])
                : missing_origin_row(origins[i], found.columns.size()));
  }
}

}  // namespace

DirectoryRow missing_origin_row(int64_t origin, size_t columns) {
  DirectoryRow row(std::max<size_t>(columns, 1), std::string());
  row[0] = asn_text(static_cast<uint64_t>(origin));
  return row;
}

std::optional<int64_t> stored_asn_number(const DirectoryValue& value) {
  if (const auto* number = std::get_if<int64_t>(&value)) return *number;
  if (const auto* real = std::get_if<double>(&value)) {
    if (*real >= 0 && *real < 9.0e18 && *real == static_cast<int64_t>(*real)) {
      return static_cast<int64_t>(*real);
    }
    return std::nullopt;
  }
  const auto* text = std::get_if<std::string>(&value);
  if (text == nullptr) return std::nullopt;
  std::string_view digits = *text;
  if (digits.size() >= 2 && to_lower_ascii(digits[0]) == 'a' &&
      to_lower_ascii(digits[1]) == 's') {
    digits.remove_prefix(2);
  }
  // Up to 18 digits: every ASN, and no overflow. A leading zero is no form
  // the point lookups ask for either.
  if (digits.empty() || digits.size() > 18 || !is_ascii_digits(digits) ||
      (digits.size() > 1 && digits[0] == '0')) {
    return std::nullopt;
  }
  return std::stoll(std::string(digits));
}

OriginRows find_origin_rows(sqlite3* db, const std::vector<int64_t>& origins) {
  OriginRows found;
  found.rows.reserve(origins.size());
  // Whether the index is there is read once, by the reader.
  OriginRowReader reader(db);
  if (reader.indexed()) {
    found.columns = reader.columns();
    for (int64_t origin : origins) found.rows.push_back(reader.read(origin));
  } else {
    scan_once(db, origins, found);
  }
  return found;
}

OriginRowReader::OriginRowReader(sqlite3* db)
    : db_(db), indexed_(asn_is_indexed(db)) {
  if (indexed_) {
    by_asn_ =
        prepare_directory_statement(db_, "SELECT * FROM asn WHERE asn = ?1");
    columns_ = column_names(by_asn_.get());
    return;
  }
  // A table without rowids (or a view) refuses this; its rows are then
  // kept whole on first use.
  by_asn_ = prepare(db_, "SELECT * FROM asn WHERE rowid = ?1");
  if (by_asn_) {
    columns_ = column_names(by_asn_.get());
  } else {
    Statement shape = prepare_directory_statement(db_, "SELECT * FROM asn");
    columns_ = column_names(shape.get());
  }
}

DirectoryRow OriginRowReader::read(int64_t origin) {
  std::optional<DirectoryRow> row = find(origin);
  return row ? std::move(*row) : missing_origin_row(origin, columns_.size());
}

std::optional<DirectoryRow> OriginRowReader::find(int64_t origin) {
  sqlite3_stmt* statement = by_asn_.get();
  if (indexed_) {
    // A directory mostly keeps one form, so the form that found the
    // previous origin is tried first: one seek of the index for most
    // origins, where asking for every form at once costs six.
    std::string text;
    for (int tried = 0; tried < kForms; ++tried) {
      // The likely form, then every other in order.
      const int form = tried == 0
                           ? likely_form_
                           : (tried - 1 < likely_form_ ? tried - 1 : tried);
      sqlite3_reset(statement);
      bind_form(db_, statement, origin, form, text);
      if (step_directory(db_, statement, "read rows")) {
        DirectoryRow row(columns_.size());
        read_directory_row(db_, statement, row);
        sqlite3_reset(statement);
        likely_form_ = form;
        return row;
      }
    }
    sqlite3_reset(statement);
    return std::nullopt;
  }
  if (!rows_located_) read_where_rows_lie();
  if (const auto whole = whole_rows_.find(origin); whole != whole_rows_.end()) {
    return whole->second;
  }
  const auto at = row_of_.find(origin);
  if (at == row_of_.end()) return std::nullopt;
  sqlite3_reset(statement);
  const int code = sqlite3_bind_int64(statement, 1, at->second);
  if (code != SQLITE_OK) fail_directory(db_, code, "bind rowid");
  DirectoryRow row(columns_.size());
  if (step_directory(db_, statement, "read rows")) {
    read_directory_row(db_, statement, row);
  }
  sqlite3_reset(statement);
  return row;
}

// When several rows name one ASN the first is kept, as the scan does.
void OriginRowReader::read_where_rows_lie() {
  rows_located_ = true;
  if (by_asn_) {
    Statement located =
        prepare_directory_statement(db_, "SELECT asn, rowid FROM asn");
    while (step_directory(db_, located.get(), "read rows")) {
      if (const auto number = first_column_asn(located.get(), 0)) {
        row_of_.emplace(*number, sqlite3_column_int64(located.get(), 1));
      }
    }
    return;
  }
  Statement all = prepare_directory_statement(db_, "SELECT * FROM asn");
  while (step_directory(db_, all.get(), "read rows")) {
    const auto number = first_column_asn(all.get(), 0);
    if (!number || whole_rows_.contains(*number)) continue;
    DirectoryRow row(columns_.size());
    read_directory_row(db_, all.get(), row);
    whole_rows_.emplace(*number, std::move(row));
  }
}

}  // namespace tessarin
