// The framework and fonts the page falls back to, served by the real
// console program from a folder that holds nothing but its directory: the
// published bytes (the hashes of page/assets/SHA256SUMS and the page's own
// integrity attributes), their headers, conditional requests, and the same
// host and origin checks as every request.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/console_process.h"
#include "tests/fixture_db.h"
#include "tests/http_exchange.h"
#include "tests/shared_console.h"

namespace tessarin::testing {
namespace {

constexpr int kPort = kConsolePort;
const std::filesystem::path kAssets =
    std::filesystem::path(TESSARIN_SOURCE_DIR) / "page/assets";
constexpr char kCacheControl[] = "public, max-age=31536000, immutable";

// Every file served, below /assets/, and its media type.
struct Served {
  const char* path;
  const char* media_type;
};
constexpr Served kServed[] = {
    {"bootstrap-5.3.0/bootstrap.min.css", "text/css; charset=utf-8"},
    {"bootstrap-5.3.0/bootstrap.bundle.min.js",
     "text/javascript; charset=utf-8"},
    {"fonts-5.3.0/fonts.css", "text/css; charset=utf-8"},
    {"fonts-5.3.0/orbitron-latin-400-normal.woff2", "font/woff2"},
    {"fonts-5.3.0/orbitron-latin-700-normal.woff2", "font/woff2"},
    {"fonts-5.3.0/cinzel-latin-400-normal.woff2", "font/woff2"},
    {"fonts-5.3.0/cinzel-latin-700-normal.woff2", "font/woff2"},
    {"fonts-5.3.0/cinzel-latin-ext-400-normal.woff2", "font/woff2"},
    {"fonts-5.3.0/cinzel-latin-ext-700-normal.woff2", "font/woff2"},
};

std::string digest(std::string_view bytes, const EVP_MD* type) {
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), sum, &size, type, nullptr),
            1);
  return std::string(reinterpret_cast<char*>(sum), size);
}

std::string sha256_hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : digest(bytes, EVP_sha256())) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  return hex;
}

// A subresource integrity value: "sha384-" and the base64 of the digest.
std::string sha384_integrity(std::string_view bytes) {
  const std::string sum = digest(bytes, EVP_sha384());
  std::string base64(4 * ((sum.size() + 2) / 3) + 1, '\0');
  const int size =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()),
                      reinterpret_cast<const unsigned char*>(sum.data()),
                      static_cast<int>(sum.size()));
  base64.resize(static_cast<size_t>(size));
  return "sha384-" + base64;
}

// SHA256SUMS: file below page/assets/ to its published hash.
std::map<std::string, std::string> manifest() {
  std::map<std::string, std::string> sums;
  std::istringstream lines(read_file(kAssets / "SHA256SUMS"));
  std::string hash, file;
  while (lines >> hash >> file) sums[file] = hash;
  return sums;
}

std::string get_asset(std::string_view path) {
  return request(kPort, "GET", "/assets/" + std::string(path)).body;
}

class ProgramAssets : public SharedConsoleTest {
 protected:
  static void SetUpTestSuite() {
    start_console([](const std::filesystem::path& dir) {
      run_sql(dir / "asn.db", "CREATE TABLE asn (asn, name, type, location);");
    });
  }
};

TEST_F(ProgramAssets, ServesThePublishedBytesWithTheirHeaders) {
  const std::map<std::string, std::string> published = manifest();
  for (const Served& c : kServed) {
    SCOPED_TRACE(c.path);
    const std::string target = "/assets/" + std::string(c.path);
    HttpReply reply = request(kPort, "GET", target);
    ASSERT_TRUE(reply.complete) << reply.raw.substr(0, 300);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), c.media_type);
    // The published hash for what came from npm; our own stylesheet is its
    // file in the tree.
    const std::string hash = sha256_hex(reply.body);
    const auto entry = published.find(c.path);
    if (entry != published.end()) {
      EXPECT_EQ(hash, entry->second);
    } else {
      EXPECT_EQ(reply.body, read_file(kAssets / c.path));
    }
    EXPECT_EQ(reply.header("ETag"),
              std::string(1, '"').append(hash, 0, 16).append(1, '"'));
    EXPECT_EQ(reply.header("Cache-Control"), kCacheControl);
    // HEAD says the same without the bytes.
    HttpReply head = request(kPort, "HEAD", target);
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.empty());
    EXPECT_EQ(head.header("Content-Length"), std::to_string(reply.body.size()));
    EXPECT_EQ(head.header("ETag"), reply.header("ETag"));
  }
  // Every font and framework file vendored is served; only the licences
  // stay in the tree.
  std::set<std::string> served;
  for (const Served& c : kServed) served.insert(c.path);
  for (const auto& [file, hash] : published) {
    if (!file.ends_with("LICENSE")) {
      EXPECT_TRUE(served.count(file)) << file;
    }
  }
}

// The page names its public files with their integrity hashes, and its own
// copies by path: the copies hash to the same values, and every path the
// page or the font stylesheet names is served.
TEST_F(ProgramAssets, PageNamesTheServedCopiesAndTheirHashes) {
  const std::string page = request(kPort, "GET", "/").body;
  const struct {
    const char* file;
    size_t integrity_count;  // the public link and the fallback both
  } hashed[] = {
      {"bootstrap-5.3.0/bootstrap.min.css", 1},
      {"bootstrap-5.3.0/bootstrap.bundle.min.js", 2},
  };
  for (const auto& c : hashed) {
    SCOPED_TRACE(c.file);
    const std::string integrity =
        "integrity=\"" + sha384_integrity(get_asset(c.file)) + "\"";
    size_t count = 0;
    for (size_t at = page.find(integrity); at != std::string::npos;
         at = page.find(integrity, at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, c.integrity_count) << integrity;
  }

  std::set<std::string> named;
  const std::regex page_path("'(/assets/[^'\"]+)'|\"(/assets/[^'\"]+)\"");
  for (std::sregex_iterator it(page.begin(), page.end(), page_path), end;
       it != end; ++it) {
    named.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
  }
  const std::string fonts = get_asset("fonts-5.3.0/fonts.css");
  const std::regex font_url("url\\(([^)]+)\\)");
  for (std::sregex_iterator it(fonts.begin(), fonts.end(), font_url), end;
       it != end; ++it) {
    named.insert("/assets/fonts-5.3.0/" + (*it)[1].str());
  }
  EXPECT_EQ(named.size(), 3u + 6u) << "the page names 3 files, fonts.css 6";
  for (const std::string& path : named) {
    EXPECT_EQ(request(kPort, "GET", path).status, 200) << path;
  }
}

TEST_F(ProgramAssets, ConditionalRequestWithItsTagGetsNotModified) {
  const std::string path =
      "/assets/fonts-5.3.0/orbitron-latin-700-normal.woff2";
  const HttpReply whole = request(kPort, "GET", path);
  const std::string etag = whole.header("ETag").value_or("(none)");
  struct Case {
    std::string if_none_match;
    int status;
  } cases[] = {
      {etag, 304},
      {"W/" + etag, 304},  // compared weakly, as If-None-Match asks
      {"\"other\", " + etag, 304},
      {"\"a,b\",\t" + etag, 304},  // a comma inside a tag
      {"*", 304},
      {"\"other\"", 200},
      {etag.substr(1, etag.size() - 2), 200},  // unquoted
      {etag.substr(0, etag.size() - 2) + "\"", 200},
      {"\"" + etag, 200},
      {"", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("If-None-Match: " + c.if_none_match);
    HttpReply reply = request(kPort, "GET", path,
                              "If-None-Match: " + c.if_none_match + "\r\n");
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.header("ETag"), etag);
    EXPECT_EQ(reply.header("Cache-Control"), kCacheControl);
    if (c.status == 304) {
      EXPECT_TRUE(reply.body.empty());
      EXPECT_TRUE(reply.raw.ends_with("\r\n\r\n"));
      EXPECT_FALSE(reply.header("Content-Type").has_value());
      // Only the length the whole answer has may be stated, if any.
      EXPECT_EQ(reply.header("Content-Length")
                    .value_or(std::to_string(whole.body.size())),
                std::to_string(whole.body.size()));
    } else {
      EXPECT_EQ(reply.body, whole.body);
    }
  }
  // Two header lines make one list.
  HttpReply split =
      request(kPort, "GET", path,
              "If-None-Match: \"other\"\r\nIf-None-Match: " + etag + "\r\n");
  EXPECT_EQ(split.status, 304);
}

TEST_F(ProgramAssets, SameChecksAsEveryRequest) {
  const std::string css = "/assets/bootstrap-5.3.0/bootstrap.min.css";
  struct Case {
    std::string method;
    std::string target;
    std::string headers;
    int status;
  } cases[] = {
      {"GET", css, "", 200},
      {"GET", css,
       "Sec-Fetch-Site: same-origin\r\nSec-Fetch-Mode: cors\r\n"
       "Sec-Fetch-Dest: style\r\n",
       200},
      // A stylesheet or font of the console used by another site's page.
      {"GET", css,
       "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\n"
       "Sec-Fetch-Dest: style\r\n",
       403},
      {"GET", "/assets/fonts-5.3.0/cinzel-latin-400-normal.woff2",
       "Origin: http://attacker.example\r\nSec-Fetch-Site: cross-site\r\n"
       "Sec-Fetch-Mode: cors\r\nSec-Fetch-Dest: font\r\n",
       403},
      {"GET", css, "Origin: http://attacker.example\r\n", 403},
      {"POST", css, "Content-Length: 0\r\n", 405},
      {"GET", "/assets/bootstrap-5.3.0/BOOTSTRAP.MIN.CSS", "", 404},
      {"GET", "/assets/bootstrap-5.3.0/LICENSE", "", 404},
      {"GET", "/assets/fonts-5.3.0/missing.woff2", "", 404},
      {"GET", "/assets/bootstrap-5.3.0", "", 404},
      {"GET", "/assets/bootstrap-5.3.0/css/bootstrap.min.css", "", 404},
      {"GET", "/assets/%2E%2E/asn.db", "", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target + "\n" + c.headers);
    HttpReply reply = request(kPort, c.method, c.target, c.headers);
    EXPECT_EQ(reply.status, c.status);
    if (c.status != 200) {
      EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=utf-8");
      EXPECT_FALSE(reply.header("ETag").has_value());
    }
  }
  // The Host rule comes first, as for every request.
  HttpReply foreign = send_raw(
      kPort, "GET " + css + " HTTP/1.1\r\nHost: rebound.example\r\n\r\n");
  EXPECT_EQ(foreign.status, 403);
}

}  // namespace
}  // namespace tessarin::testing
