// Whole answers for clients that read slowly, against the real program with
// a directory of 120,000 rows: a reader that pauses longer than any time
// limit of the HTTP library still gets every byte, and one that never reads
// is given up after the idle limit, logged as such, while others are served.
// A request that trickles in with short pauses is served too.
// These tests wait for real time, so the development console listens on a
// port of its own and they run beside the others.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "server/http/answer_delivery.h"
#include "tests/console_process.h"
#include "tests/fixture_db.h"
#include "tests/http_exchange.h"
#include "tests/shared_console.h"

namespace tessarin::testing {
namespace {

using std::chrono::seconds;

constexpr int kRows = 120000;
// What a browser laying out a large table showed; longer than the HTTP
// library's own read and write limits (5 s).
constexpr seconds kPause{12};
// Far less than the whole page (about 25 MB), which a client that never
// reads makes the console hold until it gives up.
constexpr long kMemorySlack = 8 * 1024;  // KiB

class ProgramSlowReader : public SharedConsoleTest {
 protected:
  static void SetUpTestSuite() {
    start_console(
        [](const std::filesystem::path& dir) {
          install_sql(dir, numbered_rows_sql(kRows));
        },
        {"TESSARIN_PORT=" + std::to_string(free_port())}, TESSARIN_DEV_BINARY);
  }

  static int port() { return console().port(); }

  static long threads() { return process_status("Threads:"); }
  static long resident_kib() { return process_status("VmRSS:"); }

  // Waits up to `limit` for a line of the request log that contains
  // `text`; returns that line, or empty.
  static std::string wait_for_log_line(const std::string& text, seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    do {
      std::string log = console().standard_error();
      size_t found = log.find(text);
      if (found != std::string::npos) {
        size_t start = log.rfind('\n', found) + 1;
        return log.substr(start, log.find('\n', found) - start);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return "";
  }
};

size_t count(const std::string& text, const std::string& part) {
  size_t found = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++found;
  }
  return found;
}

// The page and the export at once, each paused in the middle for longer
// than any limit the HTTP library has, each complete to its last byte.
TEST_F(ProgramSlowReader, PausingReaderGetsTheWholePageAndExport) {
  const std::string search = "search_term=&search_by=ASN";
  auto read_paused = [](const std::string& target, const std::string& body) {
    return read_with_pause(
        port(), post_request(port(), target, body), 1024 * 1024,
        std::chrono::duration_cast<std::chrono::milliseconds>(kPause));
  };
  auto page = std::async(std::launch::async, read_paused, "/", search);
  auto csv = std::async(std::launch::async, read_paused, "/export_csv", search);

  HttpReply page_reply = page.get();
  ASSERT_EQ(page_reply.status, 200) << page_reply.raw.substr(0, 300);
  EXPECT_TRUE(page_reply.complete)
      << page_reply.body.size() << " bytes of "
      << page_reply.header("Content-Length").value_or("?");
  EXPECT_EQ(count(page_reply.body, "Ranges</button></td></tr>"),
            static_cast<size_t>(kRows));
  EXPECT_NE(page_reply.body.find(">AS120000<"), std::string::npos);
  EXPECT_TRUE(page_reply.body.ends_with("</html>\n"));

  HttpReply csv_reply = csv.get();
  ASSERT_EQ(csv_reply.status, 200) << csv_reply.raw.substr(0, 300);
  EXPECT_TRUE(csv_reply.chunked);
  // Complete means the chunked body ended with its last, empty chunk.
  EXPECT_TRUE(csv_reply.complete) << csv_reply.raw.size() << " bytes";
  EXPECT_EQ(count(csv_reply.body, "\r\n"), static_cast<size_t>(kRows) + 1);
  EXPECT_TRUE(
      csv_reply.body.ends_with("AS120000,\"Network number 120000, Ltd.\",NSP,"
                               "DE\r\n"));

  for (const char* logged :
       {"\"POST / HTTP/1.1\" 200\n", "\"POST /export_csv HTTP/1.1\" 200\n"}) {
    EXPECT_NE(console().standard_error().find(logged), std::string::npos)
        << logged;
  }
}

// The read time limit (5 s) bounds each wait for the client, not the whole
// request: a form that trickles in for longer, with shorter pauses, is
// served.
TEST_F(ProgramSlowReader, SlowSenderWithShortPausesIsServed) {
  const std::string body = "search_term=AS120000&search_by=ASN";
  const std::string request = post_request(port(), "/", body);
  const size_t head = request.size() - body.size();
  HttpReply reply =
      send_in_pieces(port(),
                     {std::string_view(request).substr(0, head - 10),
                      std::string_view(request).substr(head - 10, 14),
                      std::string_view(request).substr(head + 4, 10),
                      std::string_view(request).substr(head + 14)},
                     std::chrono::milliseconds(2500));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(count(reply.body, "Ranges</button></td></tr>"), 1u);
}

// A client that never reads holds its thread only until the idle limit;
// meanwhile others are served, and the log says the answer was cut off. The
// export, produced on a thread of its own while it is sent, stops with it.
TEST_F(ProgramSlowReader, ReaderThatNeverReadsIsDroppedAfterTheIdleLimit) {
  // The console falls idle first, so that what the answers of earlier tests
  // left in its heap has gone back and cannot hide the page held here.
  std::this_thread::sleep_for(seconds(3));
  const long threads_before = threads();
  const long memory_before = resident_kib();
  const auto start = std::chrono::steady_clock::now();
  IdleReader idle(port(),
                  post_request(port(), "/", "search_term=&search_by=ASN"));
  IdleReader idle_export(port(), post_request(port(), "/export_csv",
                                              "search_term=&search_by=ASN"));

  std::this_thread::sleep_for(seconds(2));
  const long memory_held = resident_kib();
  HttpReply other = post_search(port(), "/", "AS120000", "ASN");
  EXPECT_EQ(other.status, 200);
  EXPECT_TRUE(other.complete);
  EXPECT_EQ(count(other.body, "Ranges</button></td></tr>"), 1u);

  const std::string line =
      wait_for_log_line("\"POST / HTTP/1.1\" 200 - answer cut off",
                        kClientIdleLimit + seconds(30));
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(line.empty()) << console().standard_error();
  EXPECT_GE(waited, kClientIdleLimit);
  EXPECT_NE(line.find("\"POST / HTTP/1.1\" 200 - answer cut off: the client "
                      "read nothing for " +
                      std::to_string(kClientIdleLimit.count()) + " s, after "),
            std::string::npos)
      << line;

  // What the client can still read is what the kernel held: the connection
  // ends there, short of the whole page.
  std::string raw = idle.read_rest();
  ASSERT_TRUE(raw.starts_with("HTTP/1.1 200 OK\r\n")) << raw.substr(0, 200);
  size_t length_at = raw.find("Content-Length: ");
  ASSERT_NE(length_at, std::string::npos);
  size_t length = std::stoul(raw.substr(length_at + 16));
  size_t body = raw.size() - (raw.find("\r\n\r\n") + 4);
  EXPECT_LT(body, length);

  // The export ends without its last chunk.
  const std::string export_line = wait_for_log_line(
      "\"POST /export_csv HTTP/1.1\" 200 - answer cut off: the client read "
      "nothing for",
      seconds(30));
  EXPECT_FALSE(export_line.empty()) << console().standard_error();
  std::string export_raw = idle_export.read_rest();
  EXPECT_TRUE(export_raw.starts_with("HTTP/1.1 200 OK\r\n"))
      << export_raw.substr(0, 200);
  EXPECT_EQ(export_raw.find("\r\n0\r\n\r\n"), std::string::npos);

  // The thread and the answer's memory come back once the console has
  // been idle for a while. Under AddressSanitizer freed memory stays in
  // quarantine, so there only the thread is checked.
#ifdef __SANITIZE_ADDRESS__
  constexpr bool kMemoryComesBack = false;
#else
  constexpr bool kMemoryComesBack = true;
#endif
  auto memory_back = [&] {
    return !kMemoryComesBack || resident_kib() <= memory_before + kMemorySlack;
  };
  for (int i = 0; i < 100 && (threads() > threads_before || !memory_back());
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LE(threads(), threads_before);
  EXPECT_GT(memory_held, memory_before + kMemorySlack);  // the page, held
  EXPECT_TRUE(memory_back())
      << resident_kib() << " KiB resident, " << memory_before << " KiB before";
}

}  // namespace
}  // namespace tessarin::testing
