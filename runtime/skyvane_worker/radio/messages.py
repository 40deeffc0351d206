"""Operator-facing texts of the receiver, French and English."""

from ..texts import Text

NO_DEVICE = Text("Aucune clé RTL-SDR détectée", "No RTL-SDR receiver found")
LIBRARY_MISSING = Text("librtlsdr introuvable : installer librtlsdr0", "librtlsdr not found: install librtlsdr0")
SCAN_FOUND = Text("{count} récepteur(s) détecté(s)", "{count} receiver(s) found")
DEVICE_NOT_LISTED = Text("Récepteur {index} absent : lancer « Détecter la clé »",
                         "Receiver {index} not listed: use \"Scan receiver\"")
DEVICE_FAILED = Text("Récepteur indisponible : {reason}", "Receiver unavailable: {reason}")
REPLAY_UNUSABLE = Text("Fichier de rejeu illisible : {name}", "Replay file unusable: {name}")
REPLAY_DEVICE = Text("Rejeu : {name}", "Replay: {name}")
REPLAY_FORMAT = Text("WAV IQ · {rate} Hz, {bits} bits", "IQ WAV · {rate} Hz, {bits} bits")
REPLAY_TUNER = Text("Fichier WAV IQ, {rate} échantillons/s", "IQ WAV file, {rate} samples/s")
REPLAY_CHOSEN = Text("Rejeu de {name} à la place de la clé", "Replaying {name} instead of a dongle")
REPLAY_ENDED = Text("Fin du fichier de rejeu : capture enregistrée ({name})",
                    "End of the replay file: capture saved ({name})")
ALREADY_STREAMING = Text("Le récepteur est déjà actif", "The receiver is already running")
RECEIVER_BUSY = Text("Récepteur occupé par un passage programmé", "Receiver busy with a scheduled pass")
MONITOR_STARTED = Text("Moniteur IQ démarré ({source})", "IQ monitor started ({source})")
CAPTURE_STARTED = Text("Enregistrement IQ : {name}", "Recording IQ: {name}")
CAPTURE_FAILED = Text("Enregistrement impossible : {reason}", "Cannot record: {reason}")
CAPTURE_FULL = Text("Enregistrement arrêté : taille maximale d'un fichier WAV atteinte",
                    "Recording stopped: largest WAV file size reached")
STOPPED = Text("Flux IQ arrêté", "IQ stream stopped")
CAPTURE_SAVED = Text("Capture enregistrée : {name}", "Capture saved: {name}")
NOT_STREAMING = Text("Aucun flux IQ actif", "No active IQ stream")
STREAM_LOST = Text("Flux IQ interrompu : {reason}", "IQ stream interrupted: {reason}")
RESTART_FOR_RATE = Text("Récepteur et débit changent au prochain démarrage (enregistrement en cours)",
                        "Receiver and sample rate change at the next start (recording in progress)")

GPS_NO_PORT = Text("GPS : aucun port série configuré", "GPS: no serial port configured")
GPS_PORT_FAILED = Text("GPS : port {port} inaccessible", "GPS: cannot open port {port}")
GPS_READING = Text("Lecture du GPS sur {port}…", "Reading GPS on {port}…")
GPS_NO_DATA = Text("GPS : aucune donnée NMEA reçue", "GPS: no NMEA data received")
GPS_NO_FIX = Text("GPS : pas de position (fix absent)", "GPS: no position fix")
GPS_FIX = Text("Position GPS : {latitude:.5f}, {longitude:.5f}, {altitude:.0f} m",
               "GPS position: {latitude:.5f}, {longitude:.5f}, {altitude:.0f} m")

AUDIO_NO_PLAYER = Text("Pas de sortie audio : ni aplay ni pacat n'est installé",
                       "No audio output: neither aplay nor pacat is installed")
AUDIO_FAILED = Text("Sortie audio en échec ({player}) : {reason}", "Audio output failed ({player}): {reason}")
GPS_IMPOSSIBLE = Text("GPS : position impossible refusée ({what})", "GPS: impossible position refused ({what})")
