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

DirectoryRow missing_row(int64_t origin, size_t columns) {
  DirectoryRow row(std::max<size_t>(columns, 1), std::string());
  row[0] = asn_text(static_cast<uint64_t>(origin));
  return row;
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

// A directory mostly keeps one form, so the form that found the previous
// origin is tried first: one seek of the index for most origins, where
// asking for every form at once costs six.
void look_up_each(sqlite3* db, const std::vector<int64_t>& origins,
                  OriginRows& found) {
  Statement statement =
      prepare_directory_statement(db, "SELECT * FROM asn WHERE asn = ?1");
  found.columns = column_names(statement.get());
  std::string text;
  int likely = 0;
  for (int64_t origin : origins) {
    bool hit = false;
    for (int tried = 0; tried < kForms && !hit; ++tried) {
      // The likely form, then every other in order.
      const int form =
          tried == 0 ? likely : (tried - 1 < likely ? tried - 1 : tried);
      sqlite3_reset(statement.get());
      bind_form(db, statement.get(), origin, form, text);
      if (step_directory(db, statement.get(), "read rows")) {
        DirectoryRow row(found.columns.size());
        read_directory_row(db, statement.get(), row);
        found.rows.push_back(std::move(row));
        likely = form;
        hit = true;
      }
    }
    if (!hit) found.rows.push_back(missing_row(origin, found.columns.size()));
  }
  sqlite3_reset(statement.get());
}

void scan_once(sqlite3* db, const std::vector<int64_t>& origins,
               OriginRows& found) {
  Statement statement = prepare_directory_statement(db, "SELECT * FROM asn");
  found.columns = column_names(statement.get());
  std::unordered_map<int64_t, size_t> wanted;
  for (size_t i = 0; i < origins.size(); ++i) wanted.emplace(origins[i], i);
  std::vector<std::optional<DirectoryRow>> rows(origins.size());
  DirectoryRow first(1);
  while (!wanted.empty() && step_directory(db, statement.get(), "read rows")) {
    // Only the ASN is read for the rows that are not asked for.
    switch (sqlite3_column_type(statement.get(), 0)) {
      case SQLITE_INTEGER:
        first[0] =
            static_cast<int64_t>(sqlite3_column_int64(statement.get(), 0));
        break;
      case SQLITE_FLOAT:
        first[0] = sqlite3_column_double(statement.get(), 0);
        break;
      case SQLITE_TEXT: {
        const unsigned char* text = sqlite3_column_text(statement.get(), 0);
        first[0] = std::string(
            reinterpret_cast<const char*>(text),
            static_cast<size_t>(sqlite3_column_bytes(statement.get(), 0)));
        break;
      }
      default:
        continue;
    }
    const std::optional<int64_t> number = stored_asn_number(first[0]);
    if (!number) continue;
    auto it = wanted.find(*number);
    if (it == wanted.end()) continue;
    DirectoryRow row(found.columns.size());
    read_directory_row(db, statement.get(), row);
    rows[it->second] = std::move(row);
    wanted.erase(it);
  }
  for (size_t i = 0; i < origins.size(); ++i) {
    found.rows.push_back(rows[i]
                             ? std::move(*rows[i])
                             : missing_row(origins[i], found.columns.size()));
  }
}

}  // namespace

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
  if (asn_is_indexed(db)) {
    look_up_each(db, origins, found);
  } else {
    scan_once(db, origins, found);
  }
  return found;
}

}  // namespace tessarin
