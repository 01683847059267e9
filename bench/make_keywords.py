#!/usr/bin/env python3
"""Writes edict_keywords.txt: 1,000 search keywords taken from EDICT, the same on every run.

250 written forms with kanji, 250 readings in kana, 250 readings in rōmaji (Hepburn, as
typed) and 250 English words from the first glosses, all of common entries ((P)), taken at an
even stride through the file.
    bench/make_keywords.py [/usr/share/edict/edict] > bench/edict_keywords.txt
"""
import re
import sys

ROMAJI = {}
for row, kana in [
    ("a i u e o", "あいうえお"), ("ka ki ku ke ko", "かきくけこ"), ("ga gi gu ge go", "がぎぐげご"),
    ("sa shi su se so", "さしすせそ"), ("za ji zu ze zo", "ざじずぜぞ"), ("ta chi tsu te to", "たちつてと"),
    ("da di du de do", "だぢづでど"), ("na ni nu ne no", "なにぬねの"), ("ha hi fu he ho", "はひふへほ"),
    ("ba bi bu be bo", "ばびぶべぼ"), ("pa pi pu pe po", "ぱぴぷぺぽ"), ("ma mi mu me mo", "まみむめも"),
    ("ya yu yo", "やゆよ"), ("ra ri ru re ro", "らりるれろ"), ("wa wo", "わを")]:
    for latin, k in zip(row.split(), kana):
        ROMAJI[k] = latin
SMALL = {"ゃ": "a", "ゅ": "u", "ょ": "o"}


def romaji(kana):
    out = ""
    i = 0
    while i < len(kana):
        k = kana[i]
        if k == "ん":
            out += "n'" if i + 1 < len(kana) and kana[i + 1] in "あいうえおやゆよ" else "n"
        elif k == "っ":
            if i + 1 >= len(kana) or kana[i + 1] not in ROMAJI:
                return None
            nxt = ROMAJI[kana[i + 1]]
            out += "t" if nxt.startswith("ch") else nxt[0]
        elif k == "ー":
            out += "-"
        elif k in ROMAJI:
            if i + 1 < len(kana) and kana[i + 1] in SMALL:
                base = ROMAJI[k]
                stem = base[:-1] if base in ("shi", "chi", "ji") else base[:-1] + "y"
                out += stem + SMALL[kana[i + 1]]
                i += 1
            else:
                out += ROMAJI[k]
        else:
            return None
        i += 1
    return out


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/edict/edict"
    with open(path, encoding="euc_jp", errors="replace") as f:
        lines = [l.rstrip("\n") for l in f if "(P)/" in l][1:]
    kanji, kana, latin, english = [], [], [], []
    for line in lines:
        m = re.match(r"^(\S+) (?:\[(\S+)\] )?/(.*)/$", line)
        if not m:
            continue
        word, reading, glosses = m.group(1), m.group(2) or m.group(1), m.group(3)
        hira = "".join(chr(ord(c) - 0x60) if "ァ" <= c <= "ヶ" else c for c in reading)
        if m.group(2) and word not in kanji:
            kanji.append(word)
        if reading not in kana:
            kana.append(reading)
        r = romaji(hira)
        if r and r not in latin:
            latin.append(r)
        first = re.sub(r"^(\([^)]*\) *)*", "", glosses.split("/")[0])
        first = re.sub(r"^to ", "", first)
        if re.fullmatch(r"[a-z]{3,}", first) and first not in english:
            english.append(first)

    def spread(items, n=250):
        return [items[i * len(items) // n] for i in range(n)]

    for kind, items in (("kanji", kanji), ("kana", kana), ("romaji", latin), ("english", english)):
        for item in spread(items):
            print(f"{kind}\t{item}")


main()
