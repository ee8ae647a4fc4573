"""Local peers for the benchmarks: the test certificate authority, the
tests' local HTTPS prefix service (serve-prefixes), nginx serving a file and
a minimal static server."""
import http.client
import http.server
import json
import os
import socket
import ssl
import subprocess
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class TestAuthority:
    """The tests' throw-away authority, made in `folder` by
    scripts/test-authority: `ca_file` signed `cert_file` (localhost and
    127.0.0.1), whose key is `key_file`."""

    def __init__(self, folder):
        subprocess.run([os.path.join(ROOT, "scripts", "test-authority"),
                        folder], check=True)
        self.folder = folder
        self.ca_file = os.path.join(folder, "ca.pem")
        self.cert_file = os.path.join(folder, "server.pem")
        self.key_file = os.path.join(folder, "server.key")


class ServePrefixes:
    """serve-prefixes from the build folder `build`, presenting the
    certificate of `authority` (a TestAuthority), with the further
    command-line `options` (serve-prefixes --help lists them)."""

    def __init__(self, build, authority, *options):
        self.process = subprocess.Popen(
            [os.path.join(build, "serve-prefixes"), "--authority",
             authority.folder] + list(options),
            stdout=subprocess.PIPE, text=True)
        # Printed once it accepts connections.
        self.env = {}
        for _ in range(3):
            name, _, value = self.process.stdout.readline().strip().partition(
                "=")
            if name:
                self.env[name] = value
        if "TESSARIN_PREFIX_CA_FILE" not in self.env:
            self.stop()
            raise RuntimeError("serve-prefixes did not start")
        self.port = int(self.env["TESSARIN_PREFIX_PORT"])
        self._context = ssl.create_default_context(
            cafile=self.env["TESSARIN_PREFIX_CA_FILE"])

    def url(self, target):
        return "https://127.0.0.1:%d%s" % (self.port, target)

    def console_env(self):
        return dict(self.env)

    def open_requests(self):
        """Lookups that arrived and are not answered yet."""
        connection = http.client.HTTPSConnection(
            "127.0.0.1", self.port, context=self._context, timeout=10)
        try:
            connection.request("GET", "/control/open")
            return json.load(connection.getresponse())["open"]
        finally:
            connection.close()

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()


class Nginx:
    """nginx serving `root` on 127.0.0.1:`port`, keep-alive off."""

    def __init__(self, root, port):
        self.folder = root
        config = os.path.join(root, "nginx.conf")
        with open(config, "w") as f:
            f.write("""
worker_processes %d;
daemon off;
pid %s/nginx.pid;
error_log %s/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_timeout 0;
  types { text/html html; }
  server {
    listen 127.0.0.1:%d;
    root %s;
    index index.html;
  }
}
""" % (os.cpu_count() or 1, root, root, port, root))
        self.process = subprocess.Popen(
            ["nginx", "-c", config, "-p", root, "-e", root + "/error.log"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 5
        while time.time() < deadline:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.02)
        raise RuntimeError("nginx did not start")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class StaticPages:
    """A minimal HTTP server on 127.0.0.1 that answers every GET with `form`
    and every POST with `results` (bytes), as the console would, each with
    Content-Length and Connection: close; it also records the longest time
    its writes made no progress, which is how long the client stopped
    reading."""

    def __init__(self, form, results, content_type="text/html; charset=utf-8"):
        pages = self
        self.longest_stall = 0.0

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def answer(self, body):
                self.send_response(200)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.flush()
                view = memoryview(body)
                last = time.perf_counter()
                while view:
                    sent = self.connection.send(view[:1 << 20])
                    now = time.perf_counter()
                    pages.longest_stall = max(pages.longest_stall, now - last)
                    last = now
                    view = view[sent:]

            def do_GET(self):
                self.answer(form)

            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length", 0)))
                self.answer(results)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                      Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever,
                                       daemon=True)
        self.thread.start()

    def url(self):
        return "http://127.0.0.1:%d" % self.port

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
