#!/usr/bin/env python3
"""Configures a development shell: a build of the shell whose service origin is the reference
service (dev/service.py) at https://localhost:PORT/ and which trusts exactly that service's
certificate (made in the service's state folder when it is missing).

From Python (the end-to-end tests):

    origin = configure(build_dir, port, state_dir, options=["-DQUENLIX_E2E=ON"])

From a shell script (the demo, the benchmarks):

    scripts/lib/dev_shell.py BUILD_DIR --port PORT --state-dir DIR [--build-type TYPE] [-DNAME=VALUE...]

Either way the build has no unit tests (QUENLIX_TESTS=OFF): it is built with
`cmake --build BUILD_DIR --target ...` afterwards."""
import argparse
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def ensure_certificate(state_dir):
    """The reference service's certificate in `state_dir`, made when it is missing."""
    out = subprocess.run([sys.executable, str(ROOT / "dev" / "service.py"), "--state-dir", str(state_dir),
                          "--ensure-cert"], check=True, capture_output=True, text=True).stdout
    return Path(out.strip().splitlines()[-1])


def configure(build_dir, port, state_dir, build_type="RelWithDebInfo", options=(), quiet=True):
    """Configures `build_dir` (Ninja) for the reference service on `port`; gives its origin.
    `options`: more cmake arguments (a toolchain, a platform, QUENLIX_E2E, ...)."""
    origin = f"https://localhost:{port}/"
    # cmake reads a relative path against a folder of its own choosing, not this one's.
    certificate = ensure_certificate(Path(state_dir).resolve())
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", "Ninja", f"-DCMAKE_BUILD_TYPE={build_type}",
                    "-DQUENLIX_TESTS=OFF", f"-DQUENLIX_SERVICE_ORIGIN={origin}",
                    f"-DFW_DEV_CERTIFICATE={certificate}", *options],
                   check=True, stdout=subprocess.DEVNULL if quiet else None)
    return origin


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir", type=Path)
    parser.add_argument("--port", type=int, required=True, help="the reference service's HTTPS port")
    parser.add_argument("--state-dir", type=Path, required=True, help="the reference service's state folder")
    parser.add_argument("--build-type", default="RelWithDebInfo")
    options, cmake_options = parser.parse_known_args(argv)
    unknown = [o for o in cmake_options if not o.startswith("-D")]
    if unknown:
        parser.error(f"only -DNAME=VALUE options are passed to cmake, not {unknown}")
    try:
        configure(options.build_dir, options.port, options.state_dir, options.build_type, cmake_options)
    except subprocess.CalledProcessError as error:
        print(f"dev_shell: {' '.join(map(str, error.cmd[:2]))} failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
