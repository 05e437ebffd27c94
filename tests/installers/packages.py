#!/usr/bin/env python3
"""The packages as files: both repeat byte for byte when the same commit is built again from
nothing, an unsigned build says it is unsigned, and a build given a certificate (a
throwaway self-signed one, made here) signs quenlix.exe, the uninstaller and the
installer so that `osslsigncode verify` passes for each — the two inside as the installer
writes them, under Wine in a fresh prefix — while a tampered copy fails.

    packages.py DIST WORK    (DIST: what scripts/package made; WORK: emptied first)

Prints one line per test and "N passed, N failed" last."""
import argparse
import json
import os
import shutil
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts", "lib"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from steps import run_steps  # noqa: E402
from windows import Prefix  # noqa: E402

VERSION = json.load(open(os.path.join(ROOT, "config", "app.json"), encoding="utf-8"))["version"]
INSTALLER = "quenlix-%s-setup.exe" % VERSION
DEB = "quenlix_%s_amd64.deb" % VERSION


def package(*args):
    out = subprocess.run([os.path.join(ROOT, "scripts", "package"), *args], capture_output=True, text=True)
    assert out.returncode == 0, out.stdout + out.stderr
    return out.stdout


def verify(path, trusted=None):
    """osslsigncode verify's exit code and its lines that name the outcome; `trusted` is the
    certificate the chain ends in (the system's authorities otherwise)."""
    command = ["osslsigncode", "verify", "-in", path] + (["-CAfile", trusted] if trusted else [])
    out = subprocess.run(command, capture_output=True, text=True)
    lines = [line for line in (out.stdout + out.stderr).splitlines()
             if "Signature verification" in line or "Subject:" in line or "mismatch" in line.lower()]
    return out.returncode, lines


class Suite:
    def __init__(self, dist, work):
        self.dist = dist
        self.work = work

    def test_1_two_builds_of_one_commit_are_byte_identical(self):
        again = os.path.join(self.work, "again")
        package("--clean", "--dist", again)
        for name in (DEB, INSTALLER):
            first = open(os.path.join(self.dist, name), "rb").read()
            second = open(os.path.join(again, name), "rb").read()
            assert first == second, "%s differs between two builds of one commit" % name

    def test_2_without_a_certificate_nothing_is_signed_and_it_says_so(self):
        out = package("--dist", os.path.join(self.work, "unsigned"), "windows")
        assert "NOT SIGNED" in out, out
        code, lines = verify(os.path.join(self.work, "unsigned", INSTALLER))
        assert code != 0, lines

    def test_3_with_a_certificate_all_three_are_signed_and_a_tampered_copy_fails(self):
        key = os.path.join(self.work, "key.pem")
        certificate = os.path.join(self.work, "certificate.pem")
        bundle = os.path.join(self.work, "signing.p12")
        password = os.path.join(self.work, "password")
        with open(password, "w") as out:
            out.write("throwaway\n")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=Quenlix test signing", "-keyout", key, "-out", certificate], check=True,
                       capture_output=True)
        subprocess.run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", certificate, "-out", bundle,
                        "-passout", "file:" + password], check=True, capture_output=True)
        signed = os.path.join(self.work, "signed")
        try:
            out = package("--certificate", bundle, "--password-file", password, "--dist", signed, "windows")
        finally:  # the throwaway key is not left behind
            for path in (key, bundle, password):
                os.remove(path)
        assert "signed quenlix.exe, uninstall.exe and the installer" in out, out
        installer = os.path.join(signed, INSTALLER)

        prefix = Prefix(os.path.join(self.work, "wineprefix"))
        try:
            assert prefix.run(installer, "/S").returncode == 0
            folder = os.path.join(prefix.local, "Programs", "Quenlix")
            files = [installer, os.path.join(folder, "quenlix.exe"), os.path.join(folder, "uninstall.exe")]
            for path in files:
                code, lines = verify(path, certificate)
                print("  %s: %s" % (os.path.basename(path), "; ".join(lines)), flush=True)
                assert code == 0 and "Signature verification: ok" in lines, (path, lines)
        finally:
            prefix.close()
        # One byte changed inside what the signature covers.
        tampered = os.path.join(self.work, "tampered.exe")
        data = bytearray(open(installer, "rb").read())
        data[len(data) // 3] ^= 0xFF
        open(tampered, "wb").write(data)
        code, lines = verify(tampered, certificate)
        print("  tampered: %s" % "; ".join(lines), flush=True)
        assert code != 0, lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dist")
    parser.add_argument("work")
    parser.add_argument("-k", "--filter", default="")
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    return run_steps(Suite(os.path.abspath(args.dist), os.path.abspath(args.work)), args.filter)


if __name__ == "__main__":
    sys.exit(main())
