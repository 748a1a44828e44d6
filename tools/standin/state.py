"""What the stand-in's handler threads share: the demo data as served, the
fault modes in force and their counts, the pace of slow replies and of the
line, and where redirects go."""

import collections
import threading

import demodata
from faults import API, Fault

HOST = "127.0.0.1"
LOG_LIMIT = 2000
SHARING_CHARACTER = demodata.character_id(3)
SHARED_CHARACTER = demodata.character_id(1)


class State:
    """What the handler threads share."""

    def __init__(self, data_dir, manifest, bench, slow_chunk, slow_pause_ms, api_delay_ms):
        self.data_dir = data_dir
        self.manifest = manifest
        self.bench = bench
        self.lock = threading.Lock()
        self.faults = []
        self.log = collections.deque(maxlen=LOG_LIMIT)
        self.slow_chunk = slow_chunk
        self.slow_pause = slow_pause_ms / 1000.0
        self.api_delay = api_delay_ms / 1000.0
        # Audio bytes per second on each connection, as a household line
        # gives them (0: as fast as loopback goes).
        self.rate = 0.0
        self.origin = ""
        # Where the redirect modes send a request; empty: this stand-in as
        # https://localhost:PORT.
        self.redirect_to = ""
        # Whether audio list records name their character; the service
        # itself sends them without.
        self.name_character = True
        self.audio_by_character = {int(k): v for k, v in manifest["audio"].items()}
        if bench:
            self.audio_by_character[demodata.BENCH_CHARACTER_ID] = bench

    def set_faults(self, modes):
        parsed = [Fault(m) for m in modes]
        with self.lock:
            self.faults = parsed

    def fault(self, name, path):
        """True when mode name applies to this request (uses up a count)."""
        return self.fault_mode(name, path) is not None

    def fault_mode(self, name, path):
        """The Fault of mode name that applies to this request, or None
        (uses up a count)."""
        return self.use_fault(lambda f: f.name == name and f.matches(path))

    def use_fault(self, applies):
        """The first fault in force that applies(fault), its count used up
        (and the fault gone once none is left); or None."""
        with self.lock:
            for f in self.faults:
                if applies(f):
                    if f.remaining is not None:
                        f.remaining -= 1
                        if f.remaining == 0:
                            self.faults.remove(f)
                    return f
        return None

    def redirect_target(self):
        if self.redirect_to:
            return self.redirect_to.rstrip("/")
        return self.origin.replace("://%s:" % HOST, "://localhost:", 1)

    def active(self, name):
        """True while mode name is set (uses up no count)."""
        with self.lock:
            return any(f.name == name for f in self.faults)

    def solo_fails(self, ids, code):
        """solo-500: True when only its character is asked for (uses up a count)."""
        if len(ids) != 1 or code:
            return False
        return self.use_fault(lambda f: f.name == "solo-500"
                              and f.target in ("", str(ids[0]))) is not None

    def absolute(self, record, *keys):
        out = dict(record)
        for k in keys:
            if isinstance(out.get(k), str) and out[k].startswith("/"):
                out[k] = self.origin + out[k]
        return out

    def characters(self, lang, joker):
        source = self.manifest["joker" if joker else "characters"].get(lang)
        if source is None:
            return None
        return [self.absolute(r, "characterImage", "gridImage") for r in source]

    def audio(self, character_id):
        # Each record names its character, so that one list of several
        # characters can be told apart.
        records = list(self.audio_by_character.get(character_id, []))
        if self.active("shares-story"):
            shared = self.audio_by_character.get(SHARED_CHARACTER, [])
            if character_id == SHARING_CHARACTER:
                records += shared[:1]
            elif character_id == self.manifest["jokerCharacterId"]:
                records += shared[1:2]
        return [dict(self.absolute(r, "audioUrl"), characterId=character_id) for r in records]

    def served_manifest(self):
        audio = {str(cid): self.audio(cid) for cid in self.audio_by_character}
        return {
            "origin": self.origin,
            "baseUrl": self.origin + API,
            "jokerCode": self.manifest["jokerCode"],
            "jokerCharacterId": self.manifest["jokerCharacterId"],
            "benchCharacterId": demodata.BENCH_CHARACTER_ID if self.bench else None,
            "languages": self.manifest["languages"],
            "characters": {l: self.characters(l, False) for l in self.manifest["languages"]},
            "joker": {l: self.characters(l, True) for l in self.manifest["languages"]},
            "audio": audio,
        }

