"""The service's self-signed certificate, made once with the openssl command line tool."""

import os
import subprocess
from pathlib import Path

# Every name the service answers to. sub.localhost gives the tests a subdomain of the
# service host; GLib resolves any *.localhost name to the loopback addresses.
HOSTS = ("localhost", "sub.localhost", "127.0.0.1")

CERT_FILE = "cert.pem"
KEY_FILE = "key.pem"


def subject_alt_name(hosts=HOSTS):
    entries = []
    for host in hosts:
        kind = "IP" if host.replace(".", "").isdigit() else "DNS"
        entries.append(f"{kind}:{host}")
    return "subjectAltName=" + ",".join(entries)


def _still_usable(cert: Path) -> bool:
    """True when the certificate parses, names every host and is valid for another day."""
    try:
        text = subprocess.run(
            ["openssl", "x509", "-in", str(cert), "-noout", "-checkend", "86400", "-ext", "subjectAltName"],
            check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return False
    return all((f"IP Address:{h}" if h.replace(".", "").isdigit() else f"DNS:{h}") in text for h in HOSTS)


def ensure_certificate(state_dir: Path) -> tuple[Path, Path]:
    """Returns (certificate, key) in state_dir, making them when missing or no longer usable."""
    state_dir.mkdir(parents=True, exist_ok=True)
    cert, key = state_dir / CERT_FILE, state_dir / KEY_FILE
    if cert.exists() and key.exists() and _still_usable(cert):
        return cert, key
    # Written under temporary names first so that a failed run leaves no half pair behind.
    tmp_cert, tmp_key = cert.with_suffix(".pem.new"), key.with_suffix(".pem.new")
    old_umask = os.umask(0o077)
    try:
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "825",
             "-subj", "/CN=Quenlix reference service",
             "-keyout", str(tmp_key), "-out", str(tmp_cert),
             "-addext", subject_alt_name(),
             "-addext", "basicConstraints=critical,CA:FALSE",
             "-addext", "keyUsage=critical,digitalSignature,keyEncipherment",
             "-addext", "extendedKeyUsage=serverAuth"],
            check=True, capture_output=True)
    finally:
        os.umask(old_umask)
    os.replace(tmp_key, key)
    os.replace(tmp_cert, cert)
    cert.chmod(0o644)
    return cert, key
