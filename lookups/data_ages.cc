#include "lookups/data_ages.h"

#include <array>

#include "base/ascii.h"
#include "lookups/directory.h"
#include "lookups/route_lookup.h"

namespace tessarin {
namespace {

bool digits_at(std::string_view text, size_t at, size_t count) {
  return at + count <= text.size() && is_ascii_digits(text.substr(at, count));
}

// A publisher that names its files by date (CAIDA's "20261201.as-rel2.txt")
// gives the data's own date in the URL's last segment: eight digits there
// that read as a plausible date.
std::string date_in_file_name(std::string_view url) {
  const size_t slash = url.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? url : url.substr(slash + 1);
  for (size_t at = 0; at + 8 <= name.size(); ++at) {
    if (!digits_at(name, at, 8)) continue;
    if (at > 0 && is_ascii_digit(name[at - 1])) continue;
    if (at + 8 < name.size() && is_ascii_digit(name[at + 8])) continue;
    const std::string_view date = name.substr(at, 8);
    const int month = (date[4] - '0') * 10 + (date[5] - '0');
    const int day = (date[6] - '0') * 10 + (date[7] - '0');
    if (!date.starts_with("19") && !date.starts_with("20")) continue;
    if (month < 1 || month > 12 || day < 1 || day > 31) continue;
    return std::string(date.substr(0, 4)) + "-" +
           std::string(date.substr(4, 2)) + "-" +
           std::string(date.substr(6, 2));
  }
  return "";
}

// An HTTP date, "Wed, 17 Dec 2026 08:00:00 GMT", as "2026-12-17".
std::string date_of_http_date(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun",
      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const size_t comma = text.find(", ");
  if (comma == std::string_view::npos) return "";
  text.remove_prefix(comma + 2);
  if (text.size() < 11 || !digits_at(text, 0, 2) || text[2] != ' ' ||
      text[6] != ' ' || !digits_at(text, 7, 4)) {
    return "";
  }
  for (size_t month = 0; month < kMonths.size(); ++month) {
    if (text.substr(3, 3) != kMonths[month]) continue;
    const char month_digits[] = {static_cast<char>('0' + (month + 1) / 10),
                                 static_cast<char>('0' + (month + 1) % 10)};
    return std::string(text.substr(7, 4)) + "-" + std::string(month_digits, 2) +
           "-" + std::string(text.substr(0, 2));
  }
  return "";
}

// "2026-12-17T08:00:00Z" as "2026-12-17".
std::string date_of_timestamp(std::string_view text) {
  if (text.size() < 10 || !digits_at(text, 0, 4) || text[4] != '-' ||
      !digits_at(text, 5, 2) || text[7] != '-' || !digits_at(text, 8, 2)) {
    return "";
  }
  return std::string(text.substr(0, 10));
}

}  // namespace

std::vector<DataAge> read_data_ages(sqlite3* db) {
  std::vector<DataAge> ages;
  if (!has_table(db, "directory_sources")) return ages;
  Statement select = prepare_directory_statement(
      db,
      "SELECT name, url, fetched_at, last_modified FROM directory_sources "
      "ORDER BY rowid");
  while (step_directory(db, select.get(), "read the sources' dates")) {
    DataAge age;
    age.source = column_string(select.get(), 0);
    age.date = date_in_file_name(column_string(select.get(), 1));
    if (age.date.empty()) {
      age.date = date_of_http_date(column_string(select.get(), 3));
    }
    if (age.date.empty()) {
      age.date = date_of_timestamp(column_string(select.get(), 2));
      age.date_is_fetch = !age.date.empty();
    }
    ages.push_back(std::move(age));
  }
  return ages;
}

std::vector<DataAge> ages_of(const std::vector<DataAge>& ages,
                             std::string_view prefix) {
  std::vector<DataAge> found;
  for (const DataAge& age : ages) {
    if (std::string_view(age.source).starts_with(prefix)) found.push_back(age);
  }
  return found;
}

}  // namespace tessarin
