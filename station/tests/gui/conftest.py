"""The window fixture every test of this folder uses: `station` starts the
real program under the virtual X server (see test_window.py)."""
from test_window import station  # noqa: F401  (a fixture, found by pytest here)
