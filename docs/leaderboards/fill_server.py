#!/usr/bin/env python3
"""Fills a velgrim-server with the players of the leaderboard pictures, and serves their avatars.

Usage: fill_server.py fill SERVER_BASE AVATAR_DIR AVATAR_BASE
         SERVER_BASE  the score server, e.g. http://127.0.0.1:18080/
         AVATAR_DIR   where the avatar pictures (PNG, 128 x 128) are written
         AVATAR_BASE  the address they are served from, e.g. http://127.0.0.1:18090/
       fill_server.py serve AVATAR_DIR PORT
         serves the folder on 127.0.0.1:PORT; a board asks for its 30 pictures at once, so the
         queue of waiting connections is long enough for them all

40 players: 32 in Germany (the game is placed in Berlin), 8 in France. Three German players sit
just above a new player's best of 100, so the first run passes them.
"""
import colorsys
import functools
import http.server
import struct
import sys
import urllib.parse
import urllib.request
import zlib


def png(width, height, rgb):
    raw = b"".join(b"\x00" + bytes(rgb[y * width * 3:(y + 1) * width * 3]) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def avatar(i):
    # A head and shoulders on a coloured ground.
    ground = [int(c * 255) for c in colorsys.hsv_to_rgb((i * 0.137) % 1, 0.5, 0.95)]
    shirt = [int(c * 255) for c in colorsys.hsv_to_rgb((i * 0.137 + 0.5) % 1, 0.45, 0.6)]
    hair = [int(c * 255) for c in colorsys.hsv_to_rgb(0.07 + (i % 5) * 0.02, 0.6, 0.25 + (i % 4) * 0.15)]
    out = []
    for y in range(128):
        for x in range(128):
            head = (x - 64) ** 2 + (y - 54) ** 2 < 27 ** 2
            top = head and y < 44
            body = (x - 64) ** 2 / 47 ** 2 + (y - 132) ** 2 / 52 ** 2 < 1
            out += hair if top else [250, 214, 182] if head else shirt if body else ground
    return png(128, 128, out)


NAMES_DE = ["Lena", "Jonas", "Mia", "Felix", "Emma", "Noah", "Hanna", "Paul", "Lea", "Ben", "Clara", "Finn",
            "Sofia", "Luis", "Marie", "Elias", "Anna", "Leon", "Nora", "Emil", "Ida", "Theo", "Lina", "Moritz",
            "Ella", "Yusuf", "Frieda", "Kenji", "Greta", "Amira", "Oskar", "Mila"]
NAMES_FR = ["Chloé", "Hugo", "Jade", "Arthur", "Louise", "Jules", "Inès", "Gabriel"]


def serve(folder, port):
    class Server(http.server.ThreadingHTTPServer):
        request_queue_size = 128

    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    Server(("127.0.0.1", port), functools.partial(Quiet, directory=folder)).serve_forever()


def fill(server, folder, base):
    players = []
    for i, name in enumerate(NAMES_DE[:29]):
        players.append((name, 4800 - i * 150, "DE", (29 - i) % 6))
    for name, score in zip(NAMES_DE[29:], [190, 160, 130]):
        players.append((name, score, "DE", 0))
    for i, name in enumerate(NAMES_FR):
        players.append((name, 6000 + i * 37, "FR", 4 + i % 3))
    for i, (name, score, country, wins) in enumerate(players):
        with open(f"{folder}/{i}.png", "wb") as f:
            f.write(avatar(i))
        form = {"table": "useVelgrim", "idUser": f"docs-{i}", "name": name,
                "avatar": "Null" if i % 9 == 4 else f"{base}{i}.png", "score": str(score), "country": country,
                "win": str(wins), "lose": str(i % 3), "fail": "0", "secret": f"{i + 1:064x}"}
        body = urllib.parse.urlencode(form).encode()
        with urllib.request.urlopen(server + "PostScoreVG.php", body) as reply:
            if reply.read() != b"Done":
                sys.exit(f"the server refused {name}")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "serve":
        serve(sys.argv[2], int(sys.argv[3]))
    elif len(sys.argv) == 5 and sys.argv[1] == "fill":
        fill(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit(__doc__)
