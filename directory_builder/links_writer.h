// The relationships' tables in the directory: `links`, both directions of
// every link, and `link_counts`, every linked AS's counts, laid out as
// base/links_table.h gives them for the AS page.
#ifndef TESSARIN_DIRECTORY_BUILDER_LINKS_WRITER_H_
#define TESSARIN_DIRECTORY_BUILDER_LINKS_WRITER_H_

#include <sqlite3.h>

#include <functional>

#include "directory_builder/link_graph.h"
#include "directory_builder/link_set.h"

namespace tessarin::directory_builder {

// Creates the tables `links` and `link_counts` in `db`, inside the caller's
// transaction, and fills them from `graph` in key order, the source texts
// from `links` (the set `graph` was made of). `should_stop` is asked every
// few thousand rows. Throws OutputError when SQLite refuses, Interrupted on
// a stop.
void write_links(sqlite3* db, const LinkGraph& graph, const LinkSet& links,
                 const std::function<bool()>& should_stop);

}  // namespace tessarin::directory_builder

#endif  // TESSARIN_DIRECTORY_BUILDER_LINKS_WRITER_H_
