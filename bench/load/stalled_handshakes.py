#!/usr/bin/env python3
"""Memory of the wallet API service under TLS handshakes that stall.

Starts qel-devnode and qel-wallet-api (HTTPS on, a throw-away self-signed
pair), opens N connections to the HTTPS port that each send their ClientHello
and then neither read nor write, holds them for a few seconds, closes them,
and prints the service's resident memory (VmRSS, VmHWM) before, while held and
after. By hand, from the worktree:

    bench/load/stalled_handshakes.py build 10000 [HTTPMaxTlsHandshakes]
"""
import os
import re
import socket
import ssl
import subprocess
import sys
import tempfile
import time


def memory(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                fields[key] = int(value.split()[0]) // 1024
    descriptors = len(os.listdir(f"/proc/{pid}/fd"))
    return f"VmRSS {fields['VmRSS']} MB, VmHWM {fields['VmHWM']} MB, {descriptors} descriptors"


def wait_for(process, pattern, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        line = process.stdout.readline()
        if not line:
            break
        found = re.search(pattern, line)
        if found:
            return found
    raise SystemExit(f"no line matching {pattern!r}")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    build, count = os.path.abspath(sys.argv[1]), int(sys.argv[2])
    bound = sys.argv[3] if len(sys.argv) > 3 else None
    work = tempfile.mkdtemp(prefix="qel-stalled-")
    cert, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1",
                    "-days", "1", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    node = subprocess.Popen([f"{build}/src/apps/qel-devnode", "--port", "0", "--quiet"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    endpoint = wait_for(node, r"listening on (\S+)").group(1)
    https = free_port()
    conf = os.path.join(work, "app.conf")
    with open(conf, "w") as out:
        out.write(f"hostHttp_mit_qel = {endpoint}\nHTTPAddr = 127.0.0.1\nHTTPPort = 0\n"
                  f"EnableHTTPS = true\nHTTPSAddr = 127.0.0.1\nHTTPSPort = {https}\n"
                  f"HTTPSCertFile = {cert}\nHTTPSKeyFile = {key}\n"
                  "HTTPFirstRequestTimeoutMs = 60000\n")
        if bound is not None:
            out.write(f"HTTPMaxTlsHandshakes = {bound}\n")
    service = subprocess.Popen([f"{build}/src/apps/qel-wallet-api", "--config", conf],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                               cwd=work)
    try:
        wait_for(service, r"HTTPS server running on")
        time.sleep(1)
        print("start:", memory(service.pid))
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        held = []
        for _ in range(count):
            raw = socket.socket()
            raw.settimeout(0.05)
            try:
                raw.connect(("127.0.0.1", https))
            except OSError:
                raw.close()
                continue
            raw.setblocking(False)
            tls = context.wrap_socket(raw, do_handshake_on_connect=False)
            try:
                tls.do_handshake()  # the ClientHello goes out; no answer is read
            except (ssl.SSLError, OSError):
                pass
            held.append(tls)
        time.sleep(5)
        print(f"{len(held)} stalled handshakes held:", memory(service.pid))
        for tls in held:
            tls.close()
        time.sleep(3)
        print("after they closed:", memory(service.pid))
    finally:
        service.terminate()
        node.terminate()
        service.wait()
        node.wait()


if __name__ == "__main__":
    main()
