"""The stand-in's fault modes: which there are, and one mode as named on
the command line or by POST /_control/faults (MODE[:ARG][@PATH][*N]) with
the requests it applies to. standin.py's opening text describes each."""

API = "/api/v1"
API_MODES = {"http500", "html", "result-false", "slow-api"}
AUDIO_LIST_MODES = {"refuse-code", "escaping-dirs", "case-twins", "shares-story", "solo-500"}
FILE_MODES = {"slow-audio", "drop-audio", "corrupt-audio", "audio-404", "drop-after",
              "audio-503", "ignore-range", "bad-content-range", "slow-error"}
# Modes that take an argument (MODE:ARG), and whether they must.
ARG_MODES = {"drop-after": True, "audio-503": False}
SIZE_UNITS = {"": 1, "K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
REDIRECT_CODES = (301, 302, 307, 308)
REDIRECT_MODES = {"redirect%d" % code for code in REDIRECT_CODES}
ALL_MODES = API_MODES | AUDIO_LIST_MODES | FILE_MODES | REDIRECT_MODES

ESCAPING_DIRS = ["../x", "/abs", "C:/x", "a\\..\\b", ""]


class Fault:
    """One mode in force: its name, argument, target and the count left
    (None: no limit). ValueError for a text that names no mode rightly."""

    def __init__(self, text):
        self.text = text
        spec, self.remaining = text, None
        if "*" in spec:
            head, _, tail = spec.rpartition("*")
            if tail.isdigit():
                spec, self.remaining = head, int(tail)
        self.name, _, self.target = spec.partition("@")
        self.name, colon, arg = self.name.partition(":")
        if self.name not in ALL_MODES:
            raise ValueError("unknown fault mode %r" % self.name)
        self.arg = None
        if colon or ARG_MODES.get(self.name):
            if self.name not in ARG_MODES:
                raise ValueError("mode %r takes no argument" % self.name)
            unit = arg[-1:].upper() if arg[-1:].upper() in ("K", "M", "G") else ""
            digits = arg[:-1] if unit else arg
            if not digits.isdigit():
                raise ValueError("bad argument in %r" % text)
            self.arg = int(digits) * SIZE_UNITS[unit]
        if self.remaining is not None and self.remaining < 1:
            raise ValueError("bad count in %r" % text)
        if self.name == "solo-500" and self.target and not self.target.isdigit():
            raise ValueError("solo-500 takes a character id, not %r" % self.target)

    def matches(self, path):
        if self.name == "solo-500":  # its target is a character
            return path == API + "/da/audio"
        if self.target:
            if self.target.endswith("*"):
                return path.startswith(self.target[:-1])
            return path == self.target
        if self.name in REDIRECT_MODES:
            return True
        if self.name in API_MODES:
            return path.startswith("/api/")
        if self.name in AUDIO_LIST_MODES:
            return path == API + "/da/audio"
        return path.startswith("/audio/")

