"""Starts vansig-cloud as a real process on 127.0.0.1 and talks HTTP to it.

The binary comes from VANSIG_CLOUD_BIN. With VANSIG_CLOUD_DB=postgres every service in the test
run keeps its data in a throw-away PostgreSQL server started from Debian's packages.
"""
import base64
import hashlib
import http.client
import json
import os
import secrets
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

BIN = os.environ.get("VANSIG_CLOUD_BIN", "vansig-cloud")
ENGINE = os.environ.get("VANSIG_CLOUD_DB", "sqlite")


def new_key():
    return "vs_" + base64.urlsafe_b64encode(secrets.token_bytes(32)).rstrip(b"=").decode()


def sha(data):
    return hashlib.sha256(data).hexdigest()


def free_port():
    """A free port below the system's range for outgoing connections: a client that asks before
    the service listens can then never find itself connected to its own port (a TCP self-connect,
    which answers with the request's own first line)."""
    low = 32768
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low = int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        pass
    for _ in range(200):
        port = secrets.randbelow(max(1, low - 10000)) + 10000
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Answer:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.body = body
        try:
            self.json = json.loads(body) if body else None
        except ValueError:
            self.json = None

    def __repr__(self):
        return f"<{self.status} {self.body[:300]!r}>"


def request(port, method, path, body=None, key=None, headers=None, raw=None, timeout=30, source="127.0.0.1"):
    """One request on a connection of its own from the `source` address."""
    h = dict(headers or {})
    if key:
        h["Authorization"] = "Bearer " + key
    data = raw
    if body is not None:
        data = json.dumps(body).encode()
        h["Content-Type"] = "application/json"
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout, source_address=(source, 0))
    try:
        c.request(method, path, body=data, headers=h)
        r = c.getresponse()
        return Answer(r.status, {k.lower(): v for k, v in r.getheaders()}, r.read())
    finally:
        c.close()


class LongPoll(threading.Thread):
    """A screen's long poll for events after `seq`, on a thread of its own; after join(),
    `answer` and `seconds` say what came back and when."""

    def __init__(self, send, secret, seq, wait=20):
        super().__init__()
        self.send, self.secret, self.seq, self.wait = send, secret, seq, wait

    def run(self):
        started = time.time()
        self.answer = self.send("GET", f"/api/v1/player/events?after={self.seq}&wait={self.wait}", key=self.secret)
        self.seconds = time.time() - started


class PostgresServer:
    """initdb into a temp folder owned by the postgres user; listens only on a unix socket there."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="vansig-pg-")
        self.bin = self._bindir()
        self.as_user = [] if os.getuid() != 0 else ["runuser", "-u", "postgres", "--"]
        if os.getuid() == 0:
            shutil.chown(self.dir, "postgres", "postgres")
        self.data = os.path.join(self.dir, "data")
        subprocess.run(self.as_user + [os.path.join(self.bin, "initdb"), "-D", self.data, "-A", "trust",
                                       "-U", "postgres", "--no-sync"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        opts = f"-c listen_addresses='' -c unix_socket_directories='{self.dir}' -c fsync=off -c max_connections=200"
        subprocess.run(self.as_user + [os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-o", opts, "-w",
                                       "-l", os.path.join(self.dir, "log"), "start"],
                       check=True, stdout=subprocess.DEVNULL)
        self.count = 0

    @staticmethod
    def _bindir():
        base = "/usr/lib/postgresql"
        versions = sorted(os.listdir(base), key=lambda v: int(v.split(".")[0]))
        return os.path.join(base, versions[-1], "bin")

    def new_database(self):
        self.count += 1
        name = f"t{self.count}_{secrets.token_hex(3)}"
        subprocess.run(self.as_user + [os.path.join(self.bin, "createdb"), "-h", self.dir, "-U", "postgres", name],
                       check=True)
        return f"host={self.dir} user=postgres dbname={name}"

    def stop(self):
        subprocess.run(self.as_user + [os.path.join(self.bin, "pg_ctl"), "-D", self.data, "-m", "immediate", "stop"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.dir, ignore_errors=True)


_postgres = None


def postgres():
    global _postgres
    if _postgres is None:
        _postgres = PostgresServer()
    return _postgres


def stop_postgres():
    global _postgres
    if _postgres is not None:
        _postgres.stop()
        _postgres = None


class Service:
    """One service process with its own data folder (and database, under PostgreSQL)."""

    def __init__(self, *extra, data=None, conninfo=None, prefix=()):
        self.dir = data or tempfile.mkdtemp(prefix="vansig-cloud-")
        self.prefix = list(prefix)  # a command the service runs under (prlimit, say)
        self.conninfo = conninfo
        if ENGINE == "postgres" and conninfo is None:
            self.conninfo = postgres().new_database()
        self.extra = list(extra)
        self.port = None
        self.proc = None
        self.logs = []
        self.start()

    def start(self, healthy=True):
        """Starts the process and waits until /healthz answers 200 (with healthy=False, until it
        answers at all)."""
        self.port = free_port()
        args = [BIN, "serve", "--data", self.dir, "--listen", f"127.0.0.1:{self.port}", "--threads", "4",
                "--limit-registrations", "100000",
                "--limit-new-workspaces", "100000", "--limit-failed-claims", "100000"]
        if self.conninfo:
            args += ["--postgres", self.conninfo]
        log_path = os.path.join(self.dir, f"log-{len(self.logs)}.txt")
        self.logs.append(log_path)
        self.log_file = open(log_path, "wb")
        self.proc = subprocess.Popen(self.prefix + args + self.extra, stdout=self.log_file, stderr=subprocess.STDOUT)
        deadline = time.time() + 20
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("the service stopped at start: " + self.log_text())
            try:
                if self.get("/healthz").status == 200 or not healthy:
                    return
            except (OSError, http.client.HTTPException):
                pass
            time.sleep(0.05)
        self.proc.kill()
        self.proc.wait()
        raise RuntimeError("the service did not answer: " + self.log_text())

    def log_text(self):
        out = ""
        for p in self.logs:
            with open(p, "rb") as f:
                out += f.read().decode(errors="replace")
        return out

    def alive(self):
        return self.proc.poll() is None

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()
        self.log_file.close()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log_file.close()

    def close(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def sql(self, statement):
        """Runs one statement on the service's database (to age a record, say)."""
        if self.conninfo:
            pg = postgres()
            subprocess.run(pg.as_user + [os.path.join(pg.bin, "psql"), "-q", "-d", self.conninfo, "-c", statement],
                           check=True, stdout=subprocess.DEVNULL)
        else:
            import sqlite3
            db = sqlite3.connect(os.path.join(self.dir, "cloud.sqlite3"))
            db.execute(statement)
            db.commit()
            db.close()

    def rows(self, statement):
        """The rows of one query on the service's database, each a tuple of texts."""
        if self.conninfo:
            pg = postgres()
            out = subprocess.run(pg.as_user + [os.path.join(pg.bin, "psql"), "-qAt", "-F", "\t", "-d", self.conninfo,
                                               "-c", statement], check=True, capture_output=True, text=True).stdout
            return [tuple(line.split("\t")) for line in out.splitlines()]
        import sqlite3
        db = sqlite3.connect(os.path.join(self.dir, "cloud.sqlite3"))
        try:
            return [tuple(str(v) for v in r) for r in db.execute(statement).fetchall()]
        finally:
            db.close()

    @property
    def base(self):
        return f"http://127.0.0.1:{self.port}"

    def connection(self, timeout=30):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)

    def request(self, method, path, **kw):
        return request(self.port, method, path, **kw)

    def start_upload(self, key, data, sent):
        """An upload under way: its head and the first `sent` bytes are out; send the rest on
        the connection returned."""
        conn = self.connection()
        conn.putrequest("PUT", "/api/v1/media/" + sha(data))
        conn.putheader("Authorization", "Bearer " + key)
        conn.putheader("Content-Length", str(len(data)))
        conn.endheaders()
        conn.send(data[:sent])
        return conn

    def get(self, path, **kw):
        return self.request("GET", path, **kw)

    # The studio's requests, as its cloud client sends them.
    def workspace(self, key):
        return self.get("/api/v1/workspace", key=key)

    def screens(self, key):
        return self.get("/api/v1/screens", key=key)

    def upload(self, key, data, address=None):
        return self.request("PUT", "/api/v1/media/" + (address or sha(data)), key=key, raw=data,
                            headers={"Content-Type": "video/mp4"})

    # A screen's requests.
    def register(self, device=None):
        body = {"device": device} if device else {}
        a = self.request("POST", "/api/v1/player/register", body=body)
        assert a.status == 201, a
        return a.json

    def pair(self, key, name="Window"):
        """A registered screen claimed by this workspace: (screen record, screen secret)."""
        reg = self.register({"width": 1920, "height": 1080})
        a = self.request("POST", "/api/v1/screens/claim", key=key, body={"code": reg["code"], "name": name})
        assert a.status == 201, a
        return a.json["screen"], reg["secret"]

    def publish(self, key, screen_id, files, version="20261213-120000-0a3f", name="Menu"):
        body = {"version": version, "name": name,
                "files": [{"name": n, "sha256": sha(d), "size": len(d)} for n, d in files],
                "settings": {"seconds": 10, "fit": "contain", "transition_ms": 600, "sound": False,
                             "rotate_content": 0, "show": {"name": name, "version": version, "by": "test"}}}
        return self.request("PUT", f"/api/v1/screens/{screen_id}/show", key=key, body=body)


def numbered(blobs):
    """A show's files made of `blobs`, named in order."""
    return [(f"{i:03d}.mp4", b) for i, b in enumerate(blobs)]


def kill_while_uploading_and_publishing(svc, key, screens, blobs, publishers=1, seconds=20):
    """Two uploaders send `blobs` (the same ones, one after another) while `publishers` publish
    all that was sent so far to the `screens` (records and secrets, as pair() gives them) in turn;
    once three files are sent and two shows published, or after `seconds`, the service is killed
    with SIGKILL in the middle of that work. Answers the files sent (each time one was), and how
    many shows were published, before the kill."""
    sent, stop = [], threading.Event()

    def uploader():
        for b in blobs:
            if stop.is_set():
                return
            try:
                if svc.upload(key, b).status in (200, 201):
                    sent.append(b)
            except OSError:
                return

    def publisher():
        n = 0
        while not stop.is_set():
            n += 1
            have = list(sent)
            if not have:
                time.sleep(0.01)
                continue
            try:
                svc.publish(key, screens[n % len(screens)][0]["id"], numbered(have), version=f"v{n}")
            except OSError:
                return

    published = lambda: svc.log_text().count("show_published")
    threads = [threading.Thread(target=f) for f in [uploader, uploader] + [publisher] * publishers]
    for t in threads:
        t.start()
    deadline = time.time() + seconds
    while time.time() < deadline and (len(sent) < 3 or published() < 2):
        time.sleep(0.02)
    svc.kill()
    done = list(sent), published()
    stop.set()
    for t in threads:
        t.join(30)
    return done


def wait_until(check, seconds=10):
    """True once check() holds, False if it does not within the time."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        if check():
            return True
        time.sleep(0.1)
    return False
