#!/usr/bin/env python3
"""Entry point of the Skyvane worker: Runtime/service.py of the installation.

`skyvane` starts it with the installation folder as working directory; the
installation folder is the parent of this file's folder."""

import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from skyvane_worker.main import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:], default_root=HERE.parent))
