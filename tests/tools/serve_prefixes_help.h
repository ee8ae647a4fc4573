// What serve-prefixes --help prints: its options, the fixture file's form
// and the control paths a harness uses while it runs.
#ifndef TESSARIN_TESTS_TOOLS_SERVE_PREFIXES_HELP_H_
#define TESSARIN_TESTS_TOOLS_SERVE_PREFIXES_HELP_H_

inline constexpr char kServePrefixesHelp[] =
    R"(usage: serve-prefixes --authority DIR [--fixture FILE] [--prefixes N]
                      [--delay SECONDS] [--log]

Answers GET /data/announced-prefixes/data.json?resource=<r> over HTTPS on
127.0.0.1, on a port of the system's choosing, as RIPE Stat's
announced-prefixes data call does. Once it accepts connections it prints the
environment for tessarin-dev on standard output, one line each:
TESSARIN_PREFIX_HOST=, TESSARIN_PREFIX_PORT=, TESSARIN_PREFIX_CA_FILE=; then
it serves until SIGINT or SIGTERM.

  --authority DIR  a folder made by scripts/test-authority: the service
                   presents its server.pem (localhost, 127.0.0.1), signed by
                   its ca.pem
  --fixture FILE   answers per exact resource, from a JSON object whose
                   members are all optional:
                     "prefixes":  {"<r>": ["<prefix>", ...], ...}
                     "otherwise": ["<prefix>", ...] for every resource not
                                  under "prefixes"
                     "held":      ["<r>", ...] answered only once released
                     "failures":  {"<r>": {"status": 503, "body": "..."}}
                                  answered with that status (200 when not
                                  given) and body (empty) as they are
  --prefixes N     a resource the fixture does not answer gets N prefixes:
                   10.0.0.0/24, 10.0.1.0/24, ... (N up to 65536); the
                   fixture's "otherwise" comes first
  --delay SECONDS  waits this long before every answer
  --log            writes each request's method and target to standard error

A resource neither the fixture nor --prefixes answers gets a few
documentation prefixes derived from the digits of its name; one whose digits
end in 0 gets none.

Control, on the same port:
  POST /control/release?resource=<r>[&wait=0]
        answers every held request for <r>, first waiting up to 10 s for
        one to arrive unless wait=0; replies {"released": <n>}
  GET /control/lookups
        the resources asked for so far, in order: a JSON array
  GET /control/open
        {"open": <n>}: the data requests that arrived and are not answered
        yet (held or delayed)
Any other path is answered 404.
)";

#endif  // TESSARIN_TESTS_TOOLS_SERVE_PREFIXES_HELP_H_
