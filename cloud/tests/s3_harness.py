"""The object store for the service's object-store tests, and a small signed client to look into it.

By default a protocol-level stand-in (s3_standin.py) runs in the test process. With
VANSIG_S3_ENDPOINT, VANSIG_S3_BUCKET, AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY set, the same
tests run against that real server instead (run_real_s3.sh starts one from Debian's packages).
"""
import datetime
import hashlib
import hmac
import http.client
import os
import re
import secrets
import tempfile
import urllib.parse

from harness import Service
from s3_standin import REGION, StandIn, _encode, _sign

REAL = os.environ.get("VANSIG_S3_ENDPOINT")


class Bucket:
    """A bucket with a fresh prefix per test, reached with SigV4-signed requests."""

    def __init__(self):
        self.standin = None
        if REAL:
            self.endpoint = REAL.rstrip("/")
            self.name = os.environ["VANSIG_S3_BUCKET"]
            self.access_key = os.environ["AWS_ACCESS_KEY_ID"]
            self.secret_key = os.environ["AWS_SECRET_ACCESS_KEY"]
        else:
            self.name = "vansig-test"
            self.access_key = "AKTEST" + secrets.token_hex(6).upper()
            self.secret_key = "sk-" + secrets.token_urlsafe(24)
            self.standin = StandIn(self.name, self.access_key, self.secret_key, page=3)
            self.endpoint = self.standin.endpoint
        self.prefix = "t-" + secrets.token_hex(4) + "/media"
        self.host = urllib.parse.urlparse(self.endpoint).netloc
        self.configs = []

    def close(self):
        if self.standin:
            self.standin.stop()
        for path in self.configs:
            os.remove(path)

    @property
    def media(self):
        return f"s3://{self.name}/{self.prefix}"

    def config_file(self, **extra):
        """A configuration file for --media-config (readable by its owner only)."""
        fd, path = tempfile.mkstemp(prefix="vansig-s3-", suffix=".conf")
        lines = [f"endpoint = {self.endpoint}", f"region = {REGION}", f"access_key_id = {self.access_key}",
                 f"secret_access_key = {self.secret_key}"] + [f"{k} = {v}" for k, v in extra.items()]
        with os.fdopen(fd, "w") as f:
            f.write("\n".join(lines) + "\n")
        self.configs.append(path)
        return path

    def service(self, *extra, config=None, **kw):
        return Service("--media", self.media, "--media-config", config or self.config_file(), *extra, **kw)

    def send(self, method, key="", query="", body=b"", headers=None):
        now = datetime.datetime.now(datetime.timezone.utc)
        amz_date = now.strftime("%Y%m%dT%H%M%SZ")
        payload = hashlib.sha256(body).hexdigest()
        h = {"host": self.host, "x-amz-date": amz_date, "x-amz-content-sha256": payload}
        h.update({k.lower(): v for k, v in (headers or {}).items()})
        names = sorted(h)
        path = _encode(f"/{self.name}/{key}" if key else f"/{self.name}", True)
        q = urllib.parse.parse_qsl(query, keep_blank_values=True)
        canonical = "\n".join([method, path, "&".join(f"{_encode(k, False)}={_encode(v, False)}" for k, v in sorted(q)),
                               "".join(f"{n}:{h[n]}\n" for n in names), ";".join(names), payload])
        day = amz_date[:8]
        scope = f"{day}/{REGION}/s3/aws4_request"
        to_sign = "\n".join(["AWS4-HMAC-SHA256", amz_date, scope, hashlib.sha256(canonical.encode()).hexdigest()])
        h["authorization"] = (f"AWS4-HMAC-SHA256 Credential={self.access_key}/{scope}, SignedHeaders={';'.join(names)}, "
                              f"Signature={_sign(self.secret_key, day, REGION, to_sign)}")
        c = http.client.HTTPConnection(self.host, timeout=30)
        try:
            c.request(method, path + ("?" + query if query else ""), body=body, headers=h)
            r = c.getresponse()
            return r.status, r.read()
        finally:
            c.close()

    def keys(self, under=""):
        """Every key under the test's prefix (and `under` below it), without the prefix."""
        out, token = [], None
        while True:
            query = urllib.parse.urlencode(
                [("list-type", "2"), ("prefix", self.prefix + "/" + under)] +
                ([("continuation-token", token)] if token else []), quote_via=urllib.parse.quote)
            status, body = self.send("GET", query=query)
            assert status == 200, (status, body)
            text = body.decode()
            out += [k[len(self.prefix) + 1:] for k in re.findall(r"<Key>([^<]*)</Key>", text)]
            m = re.search(r"<NextContinuationToken>([^<]*)</NextContinuationToken>", text)
            if "<IsTruncated>true</IsTruncated>" not in text or not m:
                return sorted(out)
            token = m.group(1)

    def get(self, name):
        return self.send("GET", f"{self.prefix}/{name}")

    def put(self, name, data):
        status, body = self.send("PUT", f"{self.prefix}/{name}", body=data)
        assert status == 200, (status, body)

    def media_keys(self):
        """The stored media: keys that are a SHA-256."""
        return [k for k in self.keys() if re.fullmatch(r"[0-9a-f]{64}", k)]
