"""Local peers for the benchmarks: a test certificate authority, an HTTPS
prefix service shaped like RIPE Stat's data call, and nginx serving a file."""
import http.server
import json
import multiprocessing
import os
import socket
import ssl
import subprocess
import threading
import time


class TestAuthority:
    """A throw-away authority and a certificate for 127.0.0.1 signed by it."""

    def __init__(self, folder):
        self.ca_file = os.path.join(folder, "ca.pem")
        ca_key = os.path.join(folder, "ca.key")
        self.key_file = os.path.join(folder, "server.key")
        self.cert_file = os.path.join(folder, "server.pem")
        request = os.path.join(folder, "server.csr")
        extensions = os.path.join(folder, "server.ext")
        with open(extensions, "w") as f:
            f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")

        def openssl(*args):
            subprocess.run(["openssl"] + list(args), check=True,
                           capture_output=True)

        openssl("req", "-x509", "-newkey", "ec", "-pkeyopt",
                "ec_paramgen_curve:P-256", "-nodes", "-keyout", ca_key,
                "-out", self.ca_file, "-days", "2", "-subj",
                "/CN=Tessarin benchmark authority")
        openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                "-nodes", "-keyout", self.key_file, "-out", request, "-subj",
                "/CN=127.0.0.1")
        openssl("x509", "-req", "-in", request, "-CA", self.ca_file,
                "-CAkey", ca_key, "-CAcreateserial", "-out", self.cert_file,
                "-days", "2", "-extfile", extensions)


class PrefixService:
    """Answers every data call with `prefixes`, after `delay` seconds."""

    def __init__(self, authority, prefixes=(), delay=0.0):
        body = json.dumps({"status": "ok", "data": {
            "prefixes": [{"prefix": p, "timelines": []} for p in prefixes]}})
        encoded = body.encode()
        service = self
        self._open = 0
        self._lock = threading.Lock()
        self._stopping = threading.Event()

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                with service._lock:
                    service._open += 1
                try:
                    if delay:
                        service._stopping.wait(delay)
                    self.send_response(200)
                    self.send_header("Content-Type", "application/json")
                    self.send_header("Content-Length", str(len(encoded)))
                    self.send_header("Connection", "close")
                    self.end_headers()
                    self.wfile.write(encoded)
                except OSError:
                    pass
                finally:
                    with service._lock:
                        service._open -= 1

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                      Handler)
        self.server.daemon_threads = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(authority.cert_file, authority.key_file)
        self.server.socket = context.wrap_socket(self.server.socket,
                                                 server_side=True)
        self.port = self.server.server_address[1]
        self.authority = authority
        self.thread = threading.Thread(target=self.server.serve_forever,
                                       daemon=True)
        self.thread.start()

    def url(self, target):
        return "https://127.0.0.1:%d%s" % (self.port, target)

    def console_env(self):
        return {"TESSARIN_PREFIX_HOST": "127.0.0.1",
                "TESSARIN_PREFIX_PORT": str(self.port),
                "TESSARIN_PREFIX_CA_FILE": self.authority.ca_file}

    def open_requests(self):
        with self._lock:
            return self._open

    def stop(self):
        self._stopping.set()
        self.server.shutdown()
        self.server.server_close()


class PrefixServiceProcess:
    """A PrefixService run in a child process."""

    def __init__(self, authority, prefixes=(), delay=0.0):
        context = multiprocessing.get_context("fork")
        self._open = context.Value("i", 0)
        ready = context.Queue()
        self._stop = context.Event()
        self.process = context.Process(
            target=self._serve,
            args=(authority, list(prefixes), delay, ready, self._open,
                  self._stop),
            daemon=True)
        self.process.start()
        self.port = ready.get(timeout=10)
        self.authority = authority

    @staticmethod
    def _serve(authority, prefixes, delay, ready, open_count, stop):
        service = PrefixService(authority, prefixes, delay)

        def count():
            while not stop.is_set():
                open_count.value = service.open_requests()
                time.sleep(0.02)
        threading.Thread(target=count, daemon=True).start()
        ready.put(service.port)
        stop.wait()
        service.stop()

    def console_env(self):
        return {"TESSARIN_PREFIX_HOST": "127.0.0.1",
                "TESSARIN_PREFIX_PORT": str(self.port),
                "TESSARIN_PREFIX_CA_FILE": self.authority.ca_file}

    def open_requests(self):
        return self._open.value

    def stop(self):
        self._stop.set()
        self.process.join(timeout=10)
        if self.process.is_alive():
            self.process.kill()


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
