// The real program's resident memory after a large answer: whatever else
// the console is doing meanwhile, it comes back to within 32 MiB of what it
// was before the request within 5 s. The figures are the process's own,
// from /proc/<pid>/status. The development console listens on a port of its
// own, so this runs beside the other tests.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tests/console_process.h"
#include "tests/fixture_db.h"
#include "tests/http_exchange.h"
#include "tests/shared_console.h"

namespace tessarin::testing {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr long kMiB = 1024;  // in KiB, the unit of /proc/<pid>/status
constexpr long kMemoryBack = 32 * kMiB;
constexpr auto kMemoryBackWithin = std::chrono::seconds(5);
// The page of every row of this directory is about 53 MB, written into
// parts taken from the heap. Freed, that memory stays in the heap: the
// console has the C library hand the heap's top back only past 64 MiB
// (console.cc), so an answer of this size is the one whose memory stays
// held until the console trims its heap. A larger answer's top goes back
// when it is freed and would prove nothing here.
constexpr int kRows = 260000;
// The answer must take at least this much, or its memory coming back
// proves nothing (a heap still holding an earlier answer's memory serves
// the next without growing).
constexpr long kAnswerGrowth = 40 * kMiB;

class MemoryAfterAnswers : public SharedConsoleTest {
 protected:
  static void SetUpTestSuite() {
    start_console(
        [](const std::filesystem::path& dir) {
          install_sql(dir, numbered_rows_sql(kRows));
        },
        {"TESSARIN_PORT=" + std::to_string(free_port())}, TESSARIN_DEV_BINARY);
  }

  static int port() { return console().port(); }

  static long resident_kib() { return process_status("VmRSS:"); }

  // Starts the console's peak resident figure (VmHWM) again from now.
  static void reset_peak() {
    std::ofstream("/proc/" + std::to_string(console().pid()) + "/clear_refs")
        << "5";
  }
};

// What the console is doing while the answer's memory should come back.
enum class Meanwhile {
  kNothing,
  // A small page every 0.5 s: no request thread is ever idle for long.
  kSmallRequests,
  // A connection that sent half a request: its thread waits for the rest
  // for as long as the library's read limit allows.
  kHalfRequest,
};

struct Case {
  const char* name;
  const char* target;
  Meanwhile meanwhile;
};

TEST_F(MemoryAfterAnswers, ComesBackWithinFiveSeconds) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine";
#endif
  const Case cases[] = {
      {"page of every row, then nothing", "/", Meanwhile::kNothing},
      {"page of every row, then a small page every 0.5 s", "/",
       Meanwhile::kSmallRequests},
      {"page of every row, then half a request held open", "/",
       Meanwhile::kHalfRequest},
  };
  const long settled = resident_kib();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a console holding no earlier answer.
    for (auto until = Clock::now() + std::chrono::seconds(8);
         resident_kib() > settled + 8 * kMiB && Clock::now() < until;) {
      std::this_thread::sleep_for(milliseconds(50));
    }
    const long before = resident_kib();
    reset_peak();
    HttpReply answer = post_search(port(), c.target, "", "ASN");
    ASSERT_EQ(answer.status, 200) << answer.raw.substr(0, 300);
    ASSERT_TRUE(answer.complete);
    const long growth = process_status("VmHWM:") - before;
    ASSERT_GE(growth, kAnswerGrowth)
        << before << " KiB before, " << answer.body.size() << "-byte answer";

    std::unique_ptr<IdleReader> half;
    if (c.meanwhile == Meanwhile::kHalfRequest) {
      half = std::make_unique<IdleReader>(
          port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    const auto deadline = Clock::now() + kMemoryBackWithin;
    auto next_request = Clock::now() + milliseconds(500);
    long resident = resident_kib();
    while (resident > before + kMemoryBack && Clock::now() < deadline) {
      if (c.meanwhile == Meanwhile::kSmallRequests &&
          Clock::now() >= next_request) {
        EXPECT_EQ(request(port(), "GET", "/").status, 200);
        next_request += milliseconds(500);
      }
      std::this_thread::sleep_for(milliseconds(20));
      resident = resident_kib();
    }
    EXPECT_LE(resident, before + kMemoryBack)
        << resident << " KiB resident "
        << std::chrono::duration_cast<milliseconds>(kMemoryBackWithin).count()
        << " ms after the answer, " << before << " KiB before it, " << growth
        << " KiB more at its peak";
  }
}

}  // namespace
}  // namespace tessarin::testing
