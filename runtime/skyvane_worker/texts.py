"""Operator-facing texts of the worker, each a French/English pair.

The worker writes notices and statuses in the configured language; the
station shows them as they are."""

from __future__ import annotations

from dataclasses import dataclass


@dataclass(frozen=True)
class Text:
    fr: str
    en: str

    def format(self, **values) -> "Text":
        return Text(self.fr.format(**values), self.en.format(**values))

    def pick(self, language: str) -> str:
        return self.en if language == "en" else self.fr


# Worker status line
READY = Text("Prêt", "Ready")
RECORDING = Text("Réception en cours…", "Recording…")
DECODING_FILE = Text("Décodage de {name}…", "Decoding {name}…")
NEXT_PASS = Text("Prochain passage : {name} à {aos}", "Next pass: {name} at {aos}")
RECORDING_PASS = Text("Enregistrement de {name} jusqu'à {until}", "Recording {name} until {until}")
SHUTTING_DOWN = Text("Arrêt du moteur…", "Worker shutting down…")

# Protocol
BAD_COMMAND = Text("Commande illisible ignorée", "Unreadable command ignored")
UNKNOWN_ACTION = Text("Commande inconnue : {action}", "Unknown command: {action}")
BAD_PARAMETER = Text("Paramètre invalide pour {action} : {key}", "Invalid parameter for {action}: {key}")

# Configuration
SETTINGS_SAVED = Text("Paramètres enregistrés", "Settings saved")
SETTINGS_UNCHANGED = Text("Aucun paramètre modifié", "No setting changed")
SETTING_REFUSED = Text("Paramètre refusé : {key}", "Setting refused: {key}")
SETTINGS_NOT_SAVED = Text("Écriture de settings.json impossible", "Cannot write settings.json")
TIMEZONE_SET = Text("Fuseau horaire : {zone}", "Timezone: {zone}")
UNKNOWN_TIMEZONE = Text("Fuseau horaire inconnu : {zone}", "Unknown timezone: {zone}")

# Elements and catalogue
REFRESH_STARTED = Text("Mise à jour des éléments orbitaux…", "Updating orbital elements…")
REFRESH_DONE = Text("Éléments orbitaux à jour ({count} satellites)", "Orbital elements updated ({count} satellites)")
REFRESH_OFFLINE = Text("Hors ligne : éléments orbitaux conservés", "Offline: orbital elements kept")
REFRESH_BAD_DATA = Text("Source GP invalide : éléments conservés", "Invalid GP source: elements kept")
REFRESH_BUSY = Text("Mise à jour déjà en cours", "Update already running")
INTERNET_OFFLINE = Text("Hors ligne ({reason})", "Hors ligne ({reason})")
BUNDLED_ELEMENTS = Text("Éléments livrés avec le moteur (approximatifs ; actualiser pour les GP du jour)",
                        "Runtime bundled elements (approximate; refresh for current GP)")
SUN_SYNCHRONOUS_ORBIT = Text("LEO héliosynchrone", "Sun-synchronous LEO")
LOW_ORBIT = Text("LEO", "LEO")

# Scheduler
PASS_QUEUED = Text("Passage programmé : {name} à {aos}", "Pass queued: {name} at {aos}")
PASS_ALREADY_QUEUED = Text("Passage déjà programmé", "Pass already queued")
PASS_UNKNOWN = Text("Passage introuvable", "Pass not found")
PASS_NOT_RECEIVABLE = Text("Ce passage ne peut pas être reçu", "This pass cannot be received")
QUEUE_CLEARED = Text("File vidée", "Queue cleared")
PROFILE_VERIFIED = Text("Profil confirmé pour 24 h : {name}", "Profile confirmed for 24 h: {name}")
PROFILE_NOT_METEOR = Text("Profil radio disponible pour Meteor M2-3 et M2-4 seulement",
                          "Radio profile available for Meteor M2-3 and M2-4 only")
AUTO_ARMED = Text("Réception automatique armée", "Automatic reception armed")
AUTO_DISARMED = Text("Réception automatique désarmée", "Automatic reception disarmed")
AUTO_NEEDS_PROFILE = Text("Confirmer le profil radio avant d'armer", "Confirm the radio profile before arming")
PASS_RECORDING = Text("Enregistrement du passage {name}", "Recording pass {name}")
PASS_MISSED = Text("Passage {name} non enregistré : {reason}", "Pass {name} not recorded: {reason}")
RECEIVER_BUSY = Text("récepteur occupé", "receiver busy")

# Receiver (until the receiver module is installed)
RECEIVER_MISSING = Text("Module récepteur non installé", "Receiver module not installed")

# Decoding
DECODE_QUEUED = Text("Décodage programmé : {name}", "Decoding queued: {name}")
DECODE_STARTED = Text("Décodage de {name}", "Decoding {name}")
DECODE_DONE = Text("Décodage terminé : {count} images", "Decoding finished: {count} images")
DECODE_NO_DATA = Text("Aucune donnée décodée dans {name}", "No data decoded in {name}")
DECODE_FAILED = Text("Échec du décodage de {name}", "Decoding of {name} failed")
DECODER_MISSING = Text("Décodeur drovix introuvable", "drovix decoder not found")
PATH_EMPTY = Text("Indiquer un fichier à décoder", "Enter a file to decode")
PATH_UNSAFE = Text("Nom de fichier refusé (caractères interdits)", "File name refused (forbidden characters)")
PATH_MISSING = Text("Fichier introuvable : {path}", "File not found: {path}")
PATH_NOT_FILE = Text("Ce n'est pas un fichier : {path}", "Not a file: {path}")
NO_LAST_CAPTURE = Text("Aucune capture à décoder", "No capture to decode")

# History statuses
STATUS_DECODED = Text("Décodé", "Decoded")
STATUS_DECODED_WITH = Text("Décodé · {profile}", "Decoded · {profile}")
STATUS_NO_SIGNAL = Text("Aucun signal", "No signal")
STATUS_NO_DATA = Text("Aucune donnée", "No data")
STATUS_FAILED = Text("Échec", "Failed")
STATUS_INTERRUPTED = Text("Interrompu", "Interrupted")
STATUS_DECODING = Text("Décodage", "Decoding")

# Keeping the operator's data
STATUS_RECORDED = Text("Enregistré", "Recorded")
DECODE_FAILED_BECAUSE = Text("Échec du décodage de {name} : {reason}", "Decoding of {name} failed: {reason}")
DECODE_RESUMED = Text("Décodage repris : {name}", "Decoding resumed: {name}")
REASON_SIGNAL = Text("drovix arrêté par le signal {signal}", "drovix stopped by signal {signal}")
REASON_EXIT = Text("drovix a fini avec le code {code}", "drovix ended with status {code}")
REASON_TIMEOUT = Text("drovix arrêté après 3 h", "drovix stopped after 3 h")
REASON_NOT_STARTED = Text("drovix n'a pas démarré", "drovix did not start")
REASON_NO_IMAGE = Text("aucune image lisible", "no readable image")
REASON_DISK_FULL = Text("disque plein", "disk full")
REASON_WRITE_FAILED = Text("écriture impossible", "write failed")
REASON_INPUT = Text("fichier inaccessible pour drovix", "file not accessible to drovix")
REASON_INTERRUPTED_TWICE = Text("interrompu deux fois", "interrupted twice")
REASON_RECORDING_MISSING = Text("enregistrement introuvable", "recording not found")
REASON_FOUND_AT_START = Text("retrouvé au démarrage du moteur", "found when the worker started")
RECORDING_FOUND = Text("Enregistrement retrouvé : {name} ({seconds:.0f} s)", "Recording found: {name} ({seconds:.0f} s)")
FILE_SET_ASIDE = Text("{name} illisible, mis de côté ({aside}) : valeurs par défaut",
                      "{name} unreadable, set aside as {aside}: defaults used")
ELEMENTS_SET_ASIDE = Text("Éléments orbitaux illisibles, mis de côté ({aside}) : copie fournie reprise",
                          "Orbital elements unreadable, set aside as {aside}: bundled copy used")
DISK_FULL = Text("Disque plein ({free} Mo libres) : décodage en attente", "Disk full ({free} MB free): decoding waits")
DISK_AVAILABLE = Text("Espace disque revenu : le décodage reprend", "Disk space back: decoding resumes")
