"""The operator's messages, published one at a time as "notice".

The station shows the notice each time its text changes and reads the
state about once a second, so a message replaced sooner could go unseen:
each one stays published for HOLD seconds (of the worker's clock) before
the next one takes its place, and the same text twice in a row is published
again after a blank that lasts as long."""

from __future__ import annotations

import logging
from collections import deque

log = logging.getLogger("skyvane.notices")

HOLD = 1.5          # s; longer than the station's polling period
WAITING_LIMIT = 32  # a burst beyond this loses its oldest messages (they are in the log)


class Notices:
    def __init__(self):
        self.current = ""
        self._shown_at = float("-inf")
        self._waiting: deque[str] = deque()

    def post(self, message: str, now: float) -> bool:
        """Queues `message`; True when the published notice changed."""
        if not message:
            return False
        log.info("notice: %s", message)
        if len(self._waiting) >= WAITING_LIMIT:
            log.warning("notice not shown (too many at once): %s", self._waiting.popleft())
        self._waiting.append(message)
        return self.advance(now)

    def advance(self, now: float) -> bool:
        """Publishes the next message once the current one has been shown
        long enough; True when the published notice changed."""
        if not self._waiting or now - self._shown_at < HOLD:
            return False
        if self._waiting[0] == self.current:
            self.current = ""
        else:
            self.current = self._waiting.popleft()
        self._shown_at = now
        return True
