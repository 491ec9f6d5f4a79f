"""A small S3-compatible server on 127.0.0.1 for the service's object-store tests.

It speaks the part of the protocol the service uses (PUT, server-side copy, GET with ranges,
HEAD, DELETE, ListObjectsV2 with pages) and checks every request's SigV4 signature, in the
Authorization header or in a signed address, as a real store does: a request signed wrong is
refused. Objects live in memory. `python3 s3_standin.py PORT BUCKET KEY SECRET` runs it alone.
"""
import datetime
import hashlib
import hmac
import http.server
import sys
import threading
import time
import urllib.parse
from xml.sax.saxutils import escape

REGION = "us-east-1"


def _encode(text, keep_slash):
    return urllib.parse.quote(text, safe="-_.~" + ("/" if keep_slash else ""))


def _sign(secret, day, region, to_sign):
    key = ("AWS4" + secret).encode()
    for part in (day, region, "s3", "aws4_request"):
        key = hmac.new(key, part.encode(), hashlib.sha256).digest()
    return hmac.new(key, to_sign.encode(), hashlib.sha256).hexdigest()


class Object:
    def __init__(self, data):
        self.data = data
        self.modified = time.time()


class StandIn:
    def __init__(self, bucket, access_key, secret_key, page=1000, port=0):
        self.bucket, self.access_key, self.secret_key = bucket, access_key, secret_key
        self.page = page  # keys per list answer
        self.objects = {}
        self.lock = threading.Lock()
        self.requests = []  # (method, key, status) of every request
        self.fail_next = 0  # answer this many requests with 503 first
        self.receiving = 0  # uploads whose bytes are coming in now
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), self._handler())
        self.server.daemon_threads = True
        # A client that goes away mid-answer (a killed service) is no fault of the store's.
        self.server.handle_error = lambda request, address: None
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()

    @property
    def endpoint(self):
        return f"http://127.0.0.1:{self.port}"

    def keys(self, prefix=""):
        with self.lock:
            return sorted(k for k in self.objects if k.startswith(prefix))

    def age(self, key, seconds):
        with self.lock:
            self.objects[key].modified -= seconds

    def _handler(self):
        store = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                self._serve()

            do_HEAD = do_PUT = do_DELETE = do_POST = do_GET

            def _answer(self, status, body=b"", headers=None, key=""):
                store.requests.append((self.command, key, status))
                self.send_response(status)
                for k, v in (headers or {}).items():
                    self.send_header(k, v)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(body)

            def _error(self, status, code, key=""):
                body = f"<?xml version=\"1.0\"?><Error><Code>{code}</Code></Error>".encode()
                self._answer(status, body, {"Content-Type": "application/xml"}, key)

            def _signature_ok(self, path, query):
                auth = self.headers.get("Authorization")
                q = urllib.parse.parse_qsl(query, keep_blank_values=True)
                qd = dict(q)
                if auth:
                    if not auth.startswith("AWS4-HMAC-SHA256 "):
                        return False
                    fields = dict(p.strip().split("=", 1) for p in auth[len("AWS4-HMAC-SHA256 "):].split(","))
                    credential, signed, given = fields["Credential"], fields["SignedHeaders"], fields["Signature"]
                    amz_date = self.headers.get("x-amz-date", "")
                    payload = self.headers.get("x-amz-content-sha256", "")
                    names = signed.split(";")
                    if "host" not in names or "x-amz-date" not in names or not payload:
                        return False
                else:
                    if qd.get("X-Amz-Algorithm") != "AWS4-HMAC-SHA256":
                        return False
                    credential, signed, given = qd["X-Amz-Credential"], qd["X-Amz-SignedHeaders"], qd["X-Amz-Signature"]
                    amz_date = qd["X-Amz-Date"]
                    started = datetime.datetime.strptime(amz_date, "%Y%m%dT%H%M%SZ").replace(tzinfo=datetime.timezone.utc)
                    if time.time() > started.timestamp() + int(qd["X-Amz-Expires"]):
                        return False
                    payload = "UNSIGNED-PAYLOAD"
                    names = signed.split(";")
                    q = [(k, v) for k, v in q if k != "X-Amz-Signature"]
                access, day, region, service, term = credential.split("/")
                if access != store.access_key or service != "s3" or term != "aws4_request" or region != REGION:
                    return False
                if not amz_date.startswith(day):
                    return False
                # A signed header that did not come is a request signed for another one.
                if any(self.headers.get(n) is None for n in names):
                    return False
                canonical_query = "&".join(f"{_encode(k, False)}={_encode(v, False)}" for k, v in sorted(q))
                headers = "".join(f"{n}:{' '.join((self.headers.get(n) or '').split())}\n" for n in names)
                canonical = "\n".join([self.command, _encode(urllib.parse.unquote(path), True), canonical_query,
                                       headers, signed, payload])
                scope = f"{day}/{region}/s3/aws4_request"
                to_sign = "\n".join(["AWS4-HMAC-SHA256", amz_date, scope, hashlib.sha256(canonical.encode()).hexdigest()])
                self.payload_hash = payload
                return hmac.compare_digest(_sign(store.secret_key, day, region, to_sign), given)

            def _serve(self):
                raw_path, _, query = self.path.partition("?")
                path = urllib.parse.unquote(raw_path)
                bucket, _, key = path.lstrip("/").partition("/")
                length = int(self.headers.get("Content-Length") or 0)
                if self.command in ("PUT", "POST") and length == 0 and self.headers.get("Transfer-Encoding"):
                    return self._error(400, "MissingContentLength", key)
                if bucket != store.bucket:
                    self._drain(length)
                    return self._error(404, "NoSuchBucket", key)
                if not self._signature_ok(raw_path, query):
                    self._drain(length)
                    return self._error(403, "SignatureDoesNotMatch", key)
                if store.fail_next > 0:
                    store.fail_next -= 1
                    self._drain(length)
                    return self._error(503, "SlowDown", key)
                if self.command == "GET" and not key:
                    return self._list(urllib.parse.parse_qs(query))
                if self.command == "PUT":
                    return self._put(key, length)
                if self.command == "DELETE":
                    with store.lock:
                        store.objects.pop(key, None)
                    return self._answer(204, key=key)
                if self.command in ("GET", "HEAD"):
                    return self._get(key)
                self._error(405, "MethodNotAllowed", key)

            def _drain(self, length):
                while length > 0:
                    got = self.rfile.read(min(length, 1 << 16))
                    if not got:
                        break
                    length -= len(got)

            def _put(self, key, length):
                source = self.headers.get("x-amz-copy-source")
                if source:
                    self._drain(length)
                    src_bucket, _, src_key = urllib.parse.unquote(source).lstrip("/").partition("/")
                    with store.lock:
                        obj = store.objects.get(src_key) if src_bucket == store.bucket else None
                        if obj:
                            store.objects[key] = Object(obj.data)
                    if not obj:
                        return self._error(404, "NoSuchKey", key)
                    body = b"<CopyObjectResult><ETag>\"x\"</ETag></CopyObjectResult>"
                    return self._answer(200, body, {"Content-Type": "application/xml"}, key)
                chunks, left = [], length
                with store.lock:
                    store.receiving += 1
                try:
                    while left > 0:
                        got = self.rfile.read(min(left, 1 << 16))
                        if not got:
                            # A request cut short makes no object.
                            self.close_connection = True
                            store.requests.append(("PUT", key, "cut"))
                            return
                        chunks.append(got)
                        left -= len(got)
                finally:
                    with store.lock:
                        store.receiving -= 1
                data = b"".join(chunks)
                if self.payload_hash != "UNSIGNED-PAYLOAD" and self.payload_hash != hashlib.sha256(data).hexdigest():
                    return self._error(400, "XAmzContentSHA256Mismatch", key)
                with store.lock:
                    store.objects[key] = Object(data)
                self._answer(200, b"", {"ETag": '"' + hashlib.md5(data).hexdigest() + '"'}, key)

            def _get(self, key):
                with store.lock:
                    obj = store.objects.get(key)
                if not obj:
                    return self._error(404, "NoSuchKey", key)
                data, status, headers = obj.data, 200, {"Accept-Ranges": "bytes"}
                rng = self.headers.get("Range")
                if rng and rng.startswith("bytes="):
                    first, _, last = rng[6:].partition("-")
                    first = int(first)
                    last = min(int(last), len(obj.data) - 1) if last else len(obj.data) - 1
                    if first >= len(obj.data):
                        return self._error(416, "InvalidRange", key)
                    data, status = obj.data[first:last + 1], 206
                    headers["Content-Range"] = f"bytes {first}-{last}/{len(obj.data)}"
                self._answer(status, data, headers, key)

            def _list(self, params):
                prefix = params.get("prefix", [""])[0]
                most = min(int(params.get("max-keys", ["1000"])[0]), store.page)
                after = params.get("continuation-token", [""])[0]
                keys = [k for k in store.keys(prefix) if k > after]
                page, truncated = keys[:most], len(keys) > most
                parts = ["<?xml version=\"1.0\"?><ListBucketResult>", f"<IsTruncated>{str(truncated).lower()}</IsTruncated>"]
                if truncated:
                    parts.append(f"<NextContinuationToken>{escape(page[-1])}</NextContinuationToken>")
                with store.lock:
                    for k in page:
                        o = store.objects.get(k)
                        if o:
                            when = datetime.datetime.fromtimestamp(o.modified, datetime.timezone.utc)
                            parts.append(f"<Contents><Key>{escape(k)}</Key><LastModified>"
                                         f"{when.strftime('%Y-%m-%dT%H:%M:%S.000Z')}</LastModified>"
                                         f"<Size>{len(o.data)}</Size></Contents>")
                parts.append("</ListBucketResult>")
                self._answer(200, "".join(parts).encode(), {"Content-Type": "application/xml"})

        return Handler


if __name__ == "__main__":
    s = StandIn(sys.argv[2], sys.argv[3], sys.argv[4], port=int(sys.argv[1]))
    print(f"listening on {s.endpoint}", flush=True)
    threading.Event().wait()
