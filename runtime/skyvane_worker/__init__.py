"""The Skyvane worker: the service process behind the station window.

It owns the receiver (through the module in `receiver`), predicts passes,
keeps the catalogue, schedules and records receptions and runs `drovix` on
each recording. It talks to `skyvane` only through files under Data/ipc/.
"""

VERSION = "0.3.0"
