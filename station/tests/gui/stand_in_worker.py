"""Stand-in for the worker service in the window tests.

Started by skyvane as Runtime/service.py. Rewrites Data/ipc/state.json (write
elsewhere, then rename) a few times a second, records every command file it
sees in Data/stand-in/commands.log and ends after a "shutdown" command.

Environment:
  STAND_IN_SILENT=1           never write a state document
  STAND_IN_SHUTDOWN_DELAY=S   seconds to wait after "shutdown" before exiting
  STAND_IN_GALLERY=FILE       a JSON array published as the "gallery"
"""
import json
import os
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ipc = os.path.join(root, "Data", "ipc")
commands = os.path.join(ipc, "commands")
own = os.path.join(root, "Data", "stand-in")
os.makedirs(commands, exist_ok=True)
os.makedirs(own, exist_ok=True)

with open(os.path.join(own, "started.log"), "a") as log:
    log.write(f"{os.getpid()} {sys.argv[0]} {os.getcwd()}\n")

silent = os.environ.get("STAND_IN_SILENT") == "1"
delay = float(os.environ.get("STAND_IN_SHUTDOWN_DELAY", "0"))
gallery = []
if os.environ.get("STAND_IN_GALLERY"):
    with open(os.environ["STAND_IN_GALLERY"]) as f:
        gallery = json.load(f)
seen = set()
shutdown_at = None


def write_state():
    state = {
        "time": time.time(),
        "status": "Stand-in worker",
        "internet": "HTTPS OK",
        "devices": [],
        "decoder": {"available": True, "version": "0.3.0"},
        "timezone_offset": 0,
        "timezones": ["UTC", "Europe/Paris"],
        "config": {"language": "en", "timezone": "UTC", "latitude": 48.85, "longitude": 2.35,
                   "frequency": 137900000, "sample_rate": 1024000, "gain": 30.0, "ppm": 0, "agc": False},
        "gallery": gallery,
    }
    pending = os.path.join(ipc, "state.json.part")
    with open(pending, "w") as f:
        json.dump(state, f)
    os.replace(pending, os.path.join(ipc, "state.json"))


while True:
    if not silent:
        write_state()
    for name in sorted(os.listdir(commands)):
        if not name.endswith(".json") or name in seen:
            continue
        seen.add(name)
        with open(os.path.join(commands, name)) as f:
            command = json.load(f)
        with open(os.path.join(own, "commands.log"), "a") as log:
            log.write(name + " " + json.dumps(command) + "\n")
        if command.get("action") == "shutdown" and shutdown_at is None:
            shutdown_at = time.time() + delay
    if shutdown_at is not None and time.time() >= shutdown_at:
        sys.exit(0)
    time.sleep(0.2)
