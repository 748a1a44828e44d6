"""Demo data of the story service stand-in.

Everything is generated from a fixed seed, so two data folders made by the
same version hold byte-identical files. The folder layout:

    manifest.json                 characters, custom character, audio records
    images/<characterId>.png      tile image
    images/<characterId>-grid.png second image
    audio/<characterDir>.SMP      audio files, e.g. audio/STORIES/C03/S002.SMP
    audio/BENCH/...               optional benchmark files (see bench_spec)

URLs in manifest.json are paths ("/audio/..."); the server puts its own
origin in front of them.
"""

import hashlib
import json
import os
import random
import re
import shutil
import struct
import zlib

VERSION = 3
DEFAULT_SEED = 2026
JOKER_CODE = "VAD2026"
JOKER_CHARACTER_ID = 900
BENCH_CHARACTER_ID = 990
LANGUAGES = ("en", "el")

FAST_START = 262144  # the fast digest covers bytes [FAST_START, FAST_END)
FAST_END = 393216

# (English title, English description, Greek title, Greek description)
CHARACTERS = [
    ("Captain Bramble", "A pirate who sails a teapot across the garden pond.",
     "Καπετάν Βάτος", "Ένας πειρατής που ταξιδεύει με μια τσαγιέρα στη λιμνούλα του κήπου."),
    ("Luna the Owl", "She stays awake so the stars do not feel lonely.",
     "Η κουκουβάγια Λούνα", "Μένει ξύπνια για να μη νιώθουν μόνα τους τα αστέρια."),
    ("Pip and the Lighthouse", "A little keeper and the light that guides the boats home.",
     "Ο Πιπ και ο φάρος", "Ένας μικρός φύλακας και το φως που οδηγεί τις βάρκες στο σπίτι."),
    ("The Sleepy Dragon", "Too tired to roar, just right for bedtime.",
     "Ο νυσταγμένος δράκος", "Πολύ κουρασμένος για να βρυχηθεί, ό,τι πρέπει για τον ύπνο."),
    ("Marina of the Waves", "Songs and secrets from under the sea.",
     "Η Μαρίνα των κυμάτων", "Τραγούδια και μυστικά από τον βυθό της θάλασσας."),
    ("Professor Tock", "A clockmaker who can wind time back by one minute.",
     "Ο καθηγητής Τοκ", "Ένας ωρολογοποιός που γυρίζει τον χρόνο ένα λεπτό πίσω."),
    ("Hazel the Hedgehog", "Brave, prickly and always kind.",
     "Η σκαντζόχοιρος Χέιζελ", "Γενναία, αγκαθωτή και πάντα καλή."),
    ("The Cloud Shepherd", "He herds the clouds across the sky every morning.",
     "Ο βοσκός των σύννεφων", "Οδηγεί τα σύννεφα στον ουρανό κάθε πρωί."),
    ("Olive and the Giant", "A friendship as big as a mountain.",
     "Η Ελιά και ο γίγαντας", "Μια φιλία μεγάλη σαν βουνό."),
    ("Tiny Titan", "The smallest hero of the tallest tales.",
     "Ο μικρός Τιτάνας", "Ο πιο μικρός ήρωας των πιο ψηλών ιστοριών."),
]
JOKER = ("Moonlit Surprise", "A secret story for those who know the code.",
         "Η έκπληξη του φεγγαριού", "Μια μυστική ιστορία για όσους ξέρουν τον κωδικό.")

# Sizes that every data set holds, so both digests are exercised right at
# their border, plus tiny and large files.
FIXED_SIZES = [3000, 393215, 393216, 393217, 5 * 1024 * 1024]


def character_id(n):
    return 200 + n


# ---------------------------------------------------------------- digests

def md5_file(path):
    h = hashlib.md5()
    with open(path, "rb") as f:
        while True:
            chunk = f.read(1 << 20)
            if not chunk:
                break
            h.update(chunk)
    return h.hexdigest()


def fast_md5_file(path):
    """MD5 of the bytes from offset 262144 up to 393216 (fewer if the file
    ends earlier; a file of at most 262144 bytes gives the MD5 of nothing)."""
    with open(path, "rb") as f:
        f.seek(FAST_START)
        return hashlib.md5(f.read(FAST_END - FAST_START)).hexdigest()


def md5_bytes(data):
    return hashlib.md5(data).hexdigest()


def fast_md5_bytes(data):
    return hashlib.md5(data[FAST_START:FAST_END]).hexdigest()


# ---------------------------------------------------------------- images

def png_bytes(width, height, rows):
    """A truecolour PNG from rows of RGB bytes."""
    raw = b"".join(b"\x00" + row for row in rows)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def hsv(h, s, v):
    i = int(h * 6) % 6
    f = h * 6 - int(h * 6)
    p, q, t = v * (1 - s), v * (1 - f * s), v * (1 - (1 - f) * s)
    r, g, b = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]
    return bytes((int(r * 255), int(g * 255), int(b * 255)))


def character_image(hue, size=240, ring=False):
    """A plain tile: a background of the character's colour with a light
    disc (a ring for the second image)."""
    back, disc = hsv(hue, 0.65, 0.85), hsv(hue, 0.25, 1.0)
    c, r = size / 2, size * 0.32
    rows = []
    for y in range(size):
        dy = y + 0.5 - c
        if abs(dy) >= r:
            rows.append(back * size)
            continue
        half = (r * r - dy * dy) ** 0.5
        x0, x1 = int(c - half), int(c + half)
        if ring and abs(dy) < r * 0.6:
            inner = (r * r * 0.36 - dy * dy) ** 0.5
            i0, i1 = int(c - inner), int(c + inner)
            rows.append(back * x0 + disc * (i0 - x0) + back * (i1 - i0)
                        + disc * (x1 - i1) + back * (size - x1))
        else:
            rows.append(back * x0 + disc * (x1 - x0) + back * (size - x1))
    return png_bytes(size, size, rows)


# ---------------------------------------------------------------- audio

# random.randbytes() takes at most 2**28 - 1 bytes at once (its bit count
# must fit a C int); longer files are made of pieces of this size.
_PIECE = 64 * 1024 * 1024


def audio_bytes(rng, size):
    if size <= _PIECE:
        return rng.randbytes(size)
    return b"".join(rng.randbytes(min(_PIECE, size - offset))
                    for offset in range(0, size, _PIECE))


def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def audio_record(record_id, character_dir, data):
    return {
        "id": record_id,
        "characterDir": character_dir,
        "fileSize": len(data),
        "audioUrl": "/audio/" + character_dir + ".SMP",
        "audioMd5": md5_bytes(data),
        "audioFastMd5": fast_md5_bytes(data),
    }


def plan_sizes(rng, count):
    sizes = []
    for _ in range(count):
        kind = rng.random()
        if kind < 0.5:
            sizes.append(rng.randint(2048, 380000))       # short
        elif kind < 0.88:
            sizes.append(rng.randint(400000, 1200000))    # medium
        else:
            sizes.append(rng.randint(1500000, 3500000))   # long
    return sizes


def generate(data_dir, seed=DEFAULT_SEED):
    """Writes the whole demo data set into data_dir (replacing an older one)
    and returns the manifest."""
    rng = random.Random(seed)
    for sub in ("images", "audio"):
        shutil.rmtree(os.path.join(data_dir, sub), ignore_errors=True)
    os.makedirs(data_dir, exist_ok=True)

    characters = {lang: [] for lang in LANGUAGES}
    joker = {lang: [] for lang in LANGUAGES}
    audio = {}
    fixed = list(FIXED_SIZES)
    next_audio_id = 1001
    everyone = [(n, CHARACTERS[n - 1]) for n in range(1, len(CHARACTERS) + 1)] + [(0, JOKER)]
    for n, texts in everyone:
        is_joker = n == 0
        cid = JOKER_CHARACTER_ID if is_joker else character_id(n)
        hue = 0.83 if is_joker else (n - 1) / len(CHARACTERS)
        image = "/images/%d.png" % cid
        grid = "/images/%d-grid.png" % cid
        write_file(os.path.join(data_dir, image.lstrip("/")), character_image(hue))
        write_file(os.path.join(data_dir, grid.lstrip("/")), character_image(hue, ring=True))
        for lang, (title, description) in zip(LANGUAGES, (texts[0:2], texts[2:4])):
            record = {
                "id": 99 if is_joker else n,
                "characterId": cid,
                "characterUniqueId": 7999 if is_joker else 7000 + 13 * n,
                "joker": is_joker,
                # Deliberately not the order of the list.
                "order": 0 if is_joker else len(CHARACTERS) + 1 - n,
                "title": title,
                "description": description,
                "characterImage": image,
                "gridImage": grid,
            }
            (joker if is_joker else characters)[lang].append(record)

        count = rng.randint(3, 6)
        sizes = plan_sizes(rng, count)
        # Spread the border sizes over the first characters.
        if fixed:
            sizes[0] = fixed.pop(0)
        folder = "STORIES/CUSTOM" if is_joker else "STORIES/C%02d" % n
        records = []
        for k, size in enumerate(sizes, start=1):
            character_dir = "%s/S%03d" % (folder, k)
            data = audio_bytes(rng, size)
            write_file(os.path.join(data_dir, "audio", character_dir + ".SMP"), data)
            records.append(audio_record(next_audio_id, character_dir, data))
            next_audio_id += 1
        audio[str(cid)] = records

    manifest = {
        "version": VERSION,
        "seed": seed,
        "jokerCode": JOKER_CODE,
        "jokerCharacterId": JOKER_CHARACTER_ID,
        "languages": list(LANGUAGES),
        "characters": characters,
        "joker": joker,
        "audio": audio,
    }
    write_file(os.path.join(data_dir, "manifest.json"),
               json.dumps(manifest, ensure_ascii=False, indent=1).encode("utf-8"))
    return manifest


def is_complete(data_dir, manifest, seed):
    if manifest.get("version") != VERSION or manifest.get("seed") != seed:
        return False
    for records in manifest.get("audio", {}).values():
        for r in records:
            path = os.path.join(data_dir, "audio", r["characterDir"] + ".SMP")
            if not os.path.isfile(path) or os.path.getsize(path) != r["fileSize"]:
                return False
    for lang in LANGUAGES:
        for r in manifest["characters"][lang] + manifest["joker"][lang]:
            if not os.path.isfile(os.path.join(data_dir, r["characterImage"].lstrip("/"))):
                return False
    return True


def load_or_generate(data_dir, seed=DEFAULT_SEED):
    """The data set in data_dir, generated on first use and kept after."""
    path = os.path.join(data_dir, "manifest.json")
    try:
        with open(path, encoding="utf-8") as f:
            manifest = json.load(f)
        if is_complete(data_dir, manifest, seed):
            return manifest
    except (OSError, ValueError):
        pass
    return generate(data_dir, seed)


# ---------------------------------------------------------------- benchmarks

_UNITS = {"": 1, "K": 1024, "M": 1024 * 1024, "G": 1024 * 1024 * 1024}


def parse_bench_spec(spec):
    """'100x1M,10x20M' -> [(100, 1048576), (10, 20971520)]."""
    groups = []
    for part in filter(None, (p.strip() for p in (spec or "").split(","))):
        m = re.fullmatch(r"(\d+)x(\d+)([KMG]?)", part, re.IGNORECASE)
        if not m:
            raise ValueError("bad benchmark group %r (expected COUNTxSIZE, e.g. 10x20M)" % part)
        count, size = int(m.group(1)), int(m.group(2)) * _UNITS[m.group(3).upper()]
        if count < 1 or size < 1 or size > 0x7FFFFFFF:
            raise ValueError("bad benchmark group %r" % part)
        groups.append((count, size))
    return groups


def bench_records(data_dir, spec, seed=DEFAULT_SEED):
    """Audio records of the benchmark files (made when missing), served as
    the audio of an extra character that the catalogue does not list."""
    records = []
    index_path = os.path.join(data_dir, "audio", "BENCH", "index.json")
    try:
        with open(index_path, encoding="utf-8") as f:
            known = json.load(f)
    except (OSError, ValueError):
        known = {}
    next_id = 50001
    for count, size in parse_bench_spec(spec):
        for k in range(1, count + 1):
            character_dir = "BENCH/%d/F%04d" % (size, k)
            path = os.path.join(data_dir, "audio", character_dir + ".SMP")
            record = known.get(character_dir)
            if not record or not os.path.isfile(path) or os.path.getsize(path) != size:
                rng = random.Random("%d/%s" % (seed, character_dir))
                data = audio_bytes(rng, size)
                write_file(path, data)
                record = audio_record(0, character_dir, data)
                known[character_dir] = record
            record = dict(record, id=next_id)
            next_id += 1
            records.append(record)
    if records:
        write_file(index_path, json.dumps(known, indent=1).encode("utf-8"))
    return records
