#!/usr/bin/env python3
"""Runs the reference service: the Quenlix web app stand-in on https://localhost:<port>/.

Standard library only. Prints the HTTPS origin on its first line once it listens."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from reference.main import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
