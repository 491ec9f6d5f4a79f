"""The service behind nginx, configured with the server block of the operator's guide itself:
pairing limits count each client address (not the proxy's), uploads and ranged downloads pass
through, a long poll hears an identify at once, and screens are handed addresses at the proxy."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import LongPoll, Service, free_port, new_key, request, sha, stop_postgres

README = os.path.join(os.path.dirname(__file__), "..", "README.md")
NGINX = shutil.which("nginx") or "/usr/sbin/nginx"


def tearDownModule():
    stop_postgres()


def guide_server_block(proxy_port, service_port):
    """The nginx server block from the guide, with TLS taken out (the test speaks plain HTTP on
    loopback) and the ports of this test."""
    text = open(README).read()
    block = re.search(r"\n( +)server \{\n.*?\n\1\}\n", text, re.S).group(0)
    lines = [line for line in block.splitlines() if line.strip() and "ssl_certificate" not in line]
    block = "\n".join(lines)
    block = re.sub(r"listen 443 ssl[^;]*;", f"listen 127.0.0.1:{proxy_port};", block)
    return block.replace("127.0.0.1:8480", f"127.0.0.1:{service_port}")


@unittest.skipUnless(os.path.exists(NGINX), "nginx is not installed")
class BehindNginx(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.proxy_port = free_port()
        cls.svc = Service("--trust-proxy", "--public-url", f"http://127.0.0.1:{cls.proxy_port}",
                          "--limit-registrations", "2", "--claim-pause-ms", "0")
        cls.dir = tempfile.mkdtemp(prefix="vansig-nginx-")
        os.chmod(cls.dir, 0o755)
        conf = os.path.join(cls.dir, "nginx.conf")
        with open(conf, "w") as f:
            f.write(f"""worker_processes 1;
pid {cls.dir}/nginx.pid;
error_log {cls.dir}/error.log;
events {{ worker_connections 256; }}
http {{
  access_log off;
  client_body_temp_path {cls.dir}/body;
  proxy_temp_path {cls.dir}/proxy;
  {guide_server_block(cls.proxy_port, cls.svc.port)}
}}
""")
        cls.nginx = subprocess.Popen([NGINX, "-c", conf, "-p", cls.dir, "-g", "daemon off;"],
                                     stderr=subprocess.DEVNULL)
        for _ in range(200):
            try:
                if cls.request("GET", "/healthz")[0] == 200:
                    break
            except OSError:
                time.sleep(0.05)

    @classmethod
    def tearDownClass(cls):
        cls.nginx.terminate()
        cls.nginx.wait(10)
        shutil.rmtree(cls.dir, ignore_errors=True)
        cls.svc.close()

    @classmethod
    def request(cls, method, path, **kw):
        """Through the proxy: (status, headers, body)."""
        a = request(cls.proxy_port, method, path, **kw)
        return a.status, a.headers, a.body

    def test_registrations_are_counted_per_client_not_per_proxy(self):
        # Every loopback address is this machine: three "clients" behind the one proxy.
        statuses = [self.request("POST", "/api/v1/player/register", body={}, source="127.0.0.2")[0]
                    for _ in range(3)]
        self.assertEqual(statuses, [201, 201, 429])
        self.assertEqual(self.request("POST", "/api/v1/player/register", body={}, source="127.0.0.3")[0], 201)
        # A client cannot pick the address it is counted as: the proxy's own hop is the one used.
        spoofed = self.request("POST", "/api/v1/player/register", body={}, source="127.0.0.2",
                               headers={"X-Forwarded-For": "10.9.8.7"})
        self.assertEqual(spoofed[0], 429)

    def test_upload_publish_download_and_identify_pass_through(self):
        key = new_key()
        status, _, body = self.request("POST", "/api/v1/player/register", body={}, source="127.0.0.4")
        reg = json.loads(body)
        status, _, body = self.request("POST", "/api/v1/screens/claim", key=key,
                                       body={"code": reg["code"], "name": "Hall"})
        self.assertEqual(status, 201, body)
        screen = json.loads(body)["screen"]
        self.assertEqual(screen["sync_url"], f"http://127.0.0.1:{self.proxy_port}/api/v1/player/show")

        data = os.urandom(3 * 1024 * 1024 + 7)
        self.assertEqual(self.request("PUT", "/api/v1/media/" + sha(data), key=key, raw=data)[0], 201)
        files = [{"name": "clip.mp4", "sha256": sha(data), "size": len(data)}]
        status, _, body = self.request("PUT", f"/api/v1/screens/{screen['id']}/show", key=key,
                                       body={"version": "v1", "name": "Hall", "files": files, "settings": {}})
        self.assertEqual(status, 200, body)

        status, show_headers, body = self.request("GET", "/api/v1/player/show", key=reg["secret"])
        url = json.loads(body)["show"]["files"][0]["url"]
        self.assertEqual(self.request("GET", "/api/v1/player/show", key=reg["secret"],
                                      headers={"If-None-Match": show_headers["etag"]})[0], 304)
        self.assertEqual(url, f"http://127.0.0.1:{self.proxy_port}/api/v1/player/media/{sha(data)}")
        status, headers, part = self.request("GET", url[len(f"http://127.0.0.1:{self.proxy_port}"):],
                                             key=reg["secret"], headers={"Range": "bytes=1000000-"})
        self.assertEqual((status, part), (206, data[1000000:]))

        seq = json.loads(self.request("GET", "/api/v1/player/events?wait=0", key=reg["secret"])[2])["seq"]
        t = LongPoll(lambda *a, **kw: request(self.proxy_port, *a, **kw), reg["secret"], seq)
        t.start()
        time.sleep(0.5)
        self.assertEqual(self.request("POST", f"/api/v1/screens/{screen['id']}/identify", key=key,
                                      body={"seconds": 20})[0], 200)
        t.join()
        self.assertIsNotNone(t.answer.json["identify_until"])
        self.assertLess(t.seconds, 3)


if __name__ == "__main__":
    unittest.main()
