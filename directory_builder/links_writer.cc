/*
 * Writes the finished graph into two SQLite tables: one row per AS and neighbour, then one row of
 * counts per AS. Since the graph holds each pair from both sides, a link where AS100 provides
 * AS200 becomes a customer row under 100 and a provider row under 200. Each table is filled
 * through one prepared statement that is bound, stepped and reset row after row. The link set
 * supplies the source texts, so it must be the one the graph was built from.
 */
#include "directory_builder/links_writer.h"

#include <string>

#include "base/links_table.h"
#include "base/sqlite_handles.h"
#include "directory_builder/record.h"
#include "directory_builder/table_writing.h"

namespace tessarin::directory_builder {
namespace {

// Between two looks at `should_stop`: a stop is still seen within
// milliseconds, and a million rows do not pay a call each.
constexpr size_t kStopStride = 4096;

constexpr std::string_view kSubject = "the links";

// Runs one insert and readies the statement for the next. The reset keeps the bound values, so a
// caller needs to bind only the columns that change.
void step(sqlite3* db, sqlite3_stmt* row, uint32_t asn, const char* table) {
  if (sqlite3_step(row) != SQLITE_DONE) {
    fail_writing(db, kSubject,
                 std::string(table) + " of AS" + std::to_string(asn));
  }
  sqlite3_reset(row);
}

}  // namespace

void write_links(sqlite3* db, const LinkGraph& graph, const LinkSet& links,
                 const std::function<bool()>& should_stop) {
  // Both tables have to exist before the inserts are prepared, since SQLite resolves table names
  // at that point. An empty graph leaves them empty.
  exec_writing(db, kSubject, kCreateLinksTable);
  exec_writing(db, kSubject, kCreateLinkCountsTable);

  // In key order every row lands at the end of the table's B-tree, as the
  // routes' do (routes_writer.cc).
  Statement insert_link =
      prepare_writing(db, kSubject,
                      "INSERT INTO links (asn, neighbour, relation, source) "
                      "VALUES (?, ?, ?, ?)");
  sqlite3_stmt* row = insert_link.get();
  const std::vector<uint32_t>& asns = graph.asns();
  size_t written = 0;
  for (uint32_t node = 0; node < graph.nodes(); ++node) {
    // Bound once for all of this AS's neighbours, as it survives each reset.
    sqlite3_bind_int64(row, 1, asns[node]);
    for (const Neighbour& neighbour : graph.neighbours(node)) {
      // The count runs across all ASes, so the first look comes at row 4096 however few neighbours
      // each has. Interrupted leaves the rows already inserted for the caller to deal with.
      if (++written % kStopStride == 0 && should_stop()) throw Interrupted();
      sqlite3_bind_int64(row, 2, asns[neighbour.node]);
      const std::string_view relation = relation_text(neighbour.relation());
      // SQLITE_STATIC makes SQLite use the text without copying it, so it must stay in place until
      // the step is done. The length is passed because a string_view need not end in a zero byte.
      sqlite3_bind_text(row, 3, relation.data(),
                        static_cast<int>(relation.size()), SQLITE_STATIC);
      // Id 0 stands for a line without source text and is stored as NULL, not as an empty string.
      if (neighbour.source() == 0) {
        sqlite3_bind_null(row, 4);
      } else {
        const std::string_view source = links.source_text(neighbour.source());
        sqlite3_bind_text(row, 4, source.data(),
                          static_cast<int>(source.size()), SQLITE_STATIC);
      }
      step(db, row, asns[node], "links");
    }
  }

  Statement insert_counts = prepare_writing(
      db, kSubject,
      "INSERT INTO link_counts (asn, providers, customers, peer_networks, "
      "customer_cone) VALUES (?, ?, ?, ?, ?)");
  row = insert_counts.get();
  for (uint32_t node = 0; node < graph.nodes(); ++node) {
    // Node 0 passes this test too, so a stop is looked for before the first counts row.
    if (node % kStopStride == 0 && should_stop()) throw Interrupted();
    const LinkCounts& counts = graph.counts(node);
    sqlite3_bind_int64(row, 1, asns[node]);
    sqlite3_bind_int64(row, 2, counts.providers);
    sqlite3_bind_int64(row, 3, counts.customers);
    sqlite3_bind_int64(row, 4, counts.peer_networks);
    sqlite3_bind_int64(row, 5, counts.customer_cone);
    step(db, row, asns[node], "link_counts");
  }
}

}  // namespace tessarin::directory_builder
