#!/usr/bin/env python3
"""Writes the demo service's data folder: API pages, search pages and the translation table.

Run it after changing the word lists below; its output is committed, so the build needs no Python.
"""
import html
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")

# English -> Ukrainian for every English text the window will ask to translate.
UK = {}


def t(en, uk):
    UK[en] = uk
    return en


def sense(defs, pos, uk, examples=(), tags=(), info=(), restrictions=(), see_also=()):
    """defs: list of English definitions; uk: Ukrainian of the joined text."""
    t("; ".join(defs), uk)
    return {
        "english_definitions": list(defs),
        "parts_of_speech": list(pos),
        "links": [],
        "tags": list(tags),
        "restrictions": list(restrictions),
        "see_also": list(see_also),
        "antonyms": [],
        "source": [],
        "info": list(info),
        "_examples": [(jp, t(en, uk_en)) for jp, en, uk_en in examples],
    }


def entry(slug, forms, senses, common=False, jlpt=()):
    return {
        "slug": slug,
        "is_common": common,
        "tags": [],
        "jlpt": list(jlpt),
        "japanese": [dict(f) for f in forms],
        "senses": senses,
        "attribution": {"jmdict": True, "jmnedict": False, "dbpedia": False},
    }


# Labels without a fixed Ukrainian label are translated like any other text.
t("Usually written using kana alone", "зазвичай пишеться лише кана")
t("Noun or verb acting prenominally", "іменник або дієслово в ролі означення")
t("Adjectival noun or quasi-adjective", "іменник-прикметник")
t("Food, cooking", "їжа, кулінарія")
t("abbreviation of 猫車", "скорочення від 猫車")
t("esp. at a restaurant with a fixed price", "особливо в ресторані з фіксованою ціною")

WORDS = {}

WORDS["猫"] = [[
    entry("猫", [{"word": "猫", "reading": "ねこ"}, {"word": "ネコ", "reading": "ねこ"}, {"reading": "にゃんこ"}], [
        sense(["cat (esp. the domestic cat, Felis catus)"], ["Noun"], "кіт, кішка (особливо домашня, Felis catus)", [
            ("猫が好きです。", "I like cats.", "Я люблю котів."),
            ("その猫は眠っている。", "The cat is sleeping.", "Кіт спить."),
            ("猫は魚が好きだ。", "Cats like fish.", "Коти люблять рибу."),
        ], tags=["Usually written using kana alone"]),
        sense(["shamisen"], ["Noun"], "сямісен", [], tags=["Colloquialism"]),
        sense(["geisha"], ["Noun"], "гейша", [], tags=["Archaism"], see_also=["芸者"]),
        sense(["wheelbarrow"], ["Noun"], "тачка", [], info=["abbreviation of 猫車"]),
    ], common=True, jlpt=["jlpt-n5"]),
    entry("猫舌", [{"word": "猫舌", "reading": "ねこじた"}], [
        sense(["being sensitive to hot food or drink", "person who dislikes hot food"], ["Noun"],
              "чутливість до гарячої їжі; людина, що не любить гарячого", [
            ("私は猫舌なので熱いお茶が飲めません。", "I can't drink hot tea because my tongue is sensitive.",
             "Я не можу пити гарячий чай, бо в мене чутливий язик."),
        ]),
    ], common=True),
    entry("猫背", [{"word": "猫背", "reading": "ねこぜ"}], [
        sense(["stoop", "hunchback", "slouch"], ["Noun", "Noun or verb acting prenominally"], "сутулість; горб; сутулитися", [
            ("猫背にならないように気をつけて。", "Be careful not to slouch.", "Стеж, щоб не сутулитися."),
        ]),
    ]),
    entry("猫の手も借りたい", [{"word": "猫の手も借りたい", "reading": "ねこのてもかりたい"}], [
        sense(["being so busy that one would welcome any help"], ["Expression", "Adjective (keiyoushi)"],
              "бути таким зайнятим, що рад будь-якій допомозі", [
            ("年末は猫の手も借りたいほど忙しい。", "At the end of the year we are so busy we'd take help from anyone.",
             "Наприкінці року ми такі зайняті, що раді будь-якій допомозі."),
        ], tags=["Idiomatic expression"]),
    ]),
    entry("子猫", [{"word": "子猫", "reading": "こねこ"}, {"word": "仔猫", "reading": "こねこ"}], [
        sense(["kitten"], ["Noun"], "кошеня", [
            ("子猫が三匹生まれた。", "Three kittens were born.", "Народилося троє кошенят."),
        ]),
    ], common=True),
]]

WORDS["食べる"] = [[
    entry("食べる", [{"word": "食べる", "reading": "たべる"}, {"word": "喰べる", "reading": "たべる"}], [
        sense(["to eat"], ["Ichidan verb", "Transitive verb"], "їсти", [
            ("朝ご飯を食べましたか。", "Did you eat breakfast?", "Ти снідав?"),
            ("私は毎日りんごを食べる。", "I eat an apple every day.", "Я щодня їм яблуко."),
            ("トムはピザを食べた。", "Tom ate pizza.", "Том з’їв піцу."),
        ]),
        sense(["to live on (e.g. a salary)", "to live off", "to subsist on"], ["Ichidan verb", "Transitive verb"],
              "жити на (напр. зарплату); жити з; існувати на", [
            ("彼は小説を書いて食べている。", "He makes a living by writing novels.", "Він заробляє на життя, пишучи романи."),
        ]),
    ], common=True, jlpt=["jlpt-n5"]),
    entry("食べ物", [{"word": "食べ物", "reading": "たべもの"}, {"word": "食べもの", "reading": "たべもの"}], [
        sense(["food"], ["Noun"], "їжа", [
            ("好きな食べ物は何ですか。", "What is your favourite food?", "Яка твоя улюблена їжа?"),
        ]),
    ], common=True, jlpt=["jlpt-n5"]),
    entry("食べ放題", [{"word": "食べ放題", "reading": "たべほうだい"}], [
        sense(["all-you-can-eat", "eat as much as you like"], ["Noun"], "шведський стіл; їж скільки завгодно", [],
              info=["esp. at a restaurant with a fixed price"]),
    ], common=True),
    entry("食べ過ぎる", [{"word": "食べ過ぎる", "reading": "たべすぎる"}], [
        sense(["to overeat"], ["Ichidan verb", "Intransitive verb"], "переїдати", [
            ("食べ過ぎてお腹が痛い。", "I ate too much and my stomach hurts.", "Я переїв, і в мене болить живіт."),
        ]),
    ]),
    entry("食べ歩き", [{"word": "食べ歩き", "reading": "たべあるき"}], [
        sense(["eating while walking"], ["Noun", "Suru verb"], "їсти на ходу", []),
        sense(["going around to different restaurants to sample food"], ["Noun", "Suru verb"],
              "ходити різними ресторанами, куштуючи страви", [], tags=["Food, cooking"]),
    ]),
]]

# Enough words for two portions: the first page holds 20 entries, the second the rest.
NIHON = [
    ("日本", "にほん", ["Japan"], "Японія", ["Noun"], True, "日本へ行きたい。", "I want to go to Japan.", "Я хочу поїхати до Японії."),
    ("日本語", "にほんご", ["Japanese (language)"], "японська мова", ["Noun"], True, "日本語を勉強しています。", "I am studying Japanese.", "Я вивчаю японську."),
    ("日本人", "にほんじん", ["Japanese person", "Japanese people"], "японець; японці", ["Noun"], True, "彼は日本人です。", "He is Japanese.", "Він японець."),
    ("日本酒", "にほんしゅ", ["sake", "Japanese rice wine"], "саке; японське рисове вино", ["Noun"], True, None, None, None),
    ("日本海", "にほんかい", ["Sea of Japan"], "Японське море", ["Noun"], True, None, None, None),
    ("日本一", "にほんいち", ["Japan's best", "the best in Japan"], "найкращий в Японії; найкраще в Японії", ["Noun", "Noun or verb acting prenominally"], True, "この店のラーメンは日本一だ。", "This shop's ramen is the best in Japan.", "Рамен у цій крамниці найкращий в Японії."),
    ("日本料理", "にほんりょうり", ["Japanese food", "Japanese cuisine"], "японська їжа; японська кухня", ["Noun"], True, None, None, None),
    ("日本製", "にほんせい", ["made in Japan"], "зроблено в Японії", ["Noun"], True, None, None, None),
    ("日本茶", "にほんちゃ", ["Japanese tea", "green tea"], "японський чай; зелений чай", ["Noun"], False, None, None, None),
    ("日本画", "にほんが", ["Japanese-style painting"], "живопис у японському стилі", ["Noun"], False, None, None, None),
    ("日本刀", "にほんとう", ["Japanese sword"], "японський меч", ["Noun"], False, None, None, None),
    ("日本晴れ", "にほんばれ", ["clear, cloudless weather"], "ясна безхмарна погода", ["Noun"], False, None, None, None),
    ("日本列島", "にほんれっとう", ["Japanese archipelago"], "Японський архіпелаг", ["Noun"], False, None, None, None),
    ("日本銀行", "にほんぎんこう", ["Bank of Japan"], "Банк Японії", ["Noun"], True, None, None, None),
    ("日本円", "にほんえん", ["Japanese yen"], "японська єна", ["Noun"], False, None, None, None),
    ("日本式", "にほんしき", ["Japanese style"], "японський стиль", ["Noun", "Noun or verb acting prenominally"], False, None, None, None),
    ("日本風", "にほんふう", ["Japanese-style"], "на японський лад", ["Noun", "Noun or verb acting prenominally"], False, None, None, None),
    ("日本的", "にほんてき", ["typically Japanese"], "типово японський", ["Na-adjective (keiyodoshi)"], False, None, None, None),
    ("日本史", "にほんし", ["Japanese history"], "історія Японії", ["Noun"], True, None, None, None),
    ("日本文学", "にほんぶんがく", ["Japanese literature"], "японська література", ["Noun"], False, None, None, None),
    ("日本国", "にほんこく", ["State of Japan"], "Держава Японія", ["Noun"], False, None, None, None),
    ("日本髪", "にほんがみ", ["traditional Japanese hairstyle"], "традиційна японська зачіска", ["Noun"], False, None, None, None),
    ("日本間", "にほんま", ["Japanese-style room"], "кімната в японському стилі", ["Noun"], False, None, None, None),
    ("日本犬", "にほんけん", ["Japanese dog breed"], "японська порода собак", ["Noun"], False, None, None, None),
    ("日本庭園", "にほんていえん", ["Japanese garden"], "японський сад", ["Noun"], False, "京都で日本庭園を見た。", "I saw a Japanese garden in Kyoto.", "Я бачив японський сад у Кіото."),
]


def nihon_entry(row):
    word, reading, defs, uk, pos, common, jp, en, uk_en = row
    examples = [(jp, en, uk_en)] if jp else []
    return entry(word, [{"word": word, "reading": reading}], [sense(defs, pos, uk, examples)], common=common,
                 jlpt=["jlpt-n4"] if word in ("日本", "日本語") else [])


nihon = [nihon_entry(r) for r in NIHON]
WORDS["日本"] = [nihon[:20], nihon[20:]]


KANA = set(chr(c) for c in range(0x3041, 0x30FF))


def text_span(word):
    """Kana wrapped in spans, kanji bare, with the white space the service leaves around them."""
    out = []
    for ch in word:
        out.append("<span>%s</span>" % ch if ch in KANA else ch)
    return "\n              " + "".join(out) + "\n            "


def furigana(word, reading):
    spans = []
    for ch in word:
        spans.append('<span class="furigana-justify"></span>' if ch in KANA else "")
    # One span for the whole kanji run: the demo does not split readings per kanji.
    if any(ch not in KANA for ch in word):
        spans = ['<span class="kanji-%d-up kanji">%s</span>' % (len(word), html.escape(reading))]
    return "".join(spans)


def sentence_html(jp, en):
    items = []
    for piece in jp.rstrip("。？").split("は", 1):
        items.append('<li class="clearfix"><span class="unlinked">%s</span></li>' % html.escape(piece))
    ul = ('<ul class="japanese japanese_gothic clearfix" lang="ja">' + "は".join(items) +
          "。</ul>")
    return ('<div class="sentence_content">%s<div class="english_sentence clearfix">'
            '<span class="english">%s</span></div></div>') % (ul, html.escape(en))


def block_html(e):
    form = e["japanese"][0]
    word = form.get("word") or form.get("reading")
    reading = form.get("reading", "")
    senses = []
    for s in e["senses"]:
        tags = ", ".join(s["parts_of_speech"])
        examples = "".join('<div class="sentence">%s</div>' % sentence_html(jp, en) for jp, en in s["_examples"])
        senses.append(
            "<div class='meaning-tags'>%s</div>\n"
            "<div class='meaning-wrapper'><div class=\"meaning-definition zero-padding\">"
            '<span class="meaning-definition-section_divider">%d. </span>'
            '<span class="meaning-meaning">%s</span><span>&#8203;</span>'
            '<span class="supplemental_info"></span>%s</div></div>' % (
                html.escape(tags), len(senses) + 1, html.escape("; ".join(s["english_definitions"])), examples))
    return (
        '<div class="concept_light clearfix">\n'
        '  <div class="concept_light-wrapper  columns zero-padding">\n'
        '    <div class="concept_light-readings japanese japanese_gothic" lang="ja">\n'
        '      <div class="concept_light-representation">\n'
        '        <span class="furigana">%s</span>\n'
        '        <span class="text">%s</span>\n'
        '      </div>\n'
        '    </div>\n'
        '  </div>\n'
        '  <div class="concept_light-meanings medium-9 columns">\n'
        '    <div class="meanings-wrapper">\n%s\n    </div>\n'
        '  </div>\n'
        '</div>\n') % (furigana(word, reading), text_span(word), "\n".join(senses))


def page_html(keyword, entries):
    names = ('<div class="concept_light clearfix"><div class="names">'
             '<span class="meaning-meaning">%s (place)</span></div></div>') % html.escape(keyword)
    return ('<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>%s - Velmori</title></head>\n'
            '<body><div id="page_container"><div id="main_results">\n'
            '<div class="concepts">\n%s</div>\n'
            '<div id="secondary" class="names">%s</div>\n'
            '</div></div></body></html>\n') % (html.escape(keyword), "".join(block_html(e) for e in entries), names)


def api_json(entries):
    data = []
    for e in entries:
        e = json.loads(json.dumps(e))
        for s in e["senses"]:
            del s["_examples"]
        data.append(e)
    return json.dumps({"meta": {"status": 200}, "data": data}, ensure_ascii=False, indent=1)


POS_FIXED = {
    "Noun", "Adverb", "Pronoun", "Particle", "Conjunction", "Interjection", "Expression", "Counter", "Suffix",
    "Prefix", "Numeric", "Auxiliary verb", "Auxiliary", "Transitive verb", "Intransitive verb", "Ichidan verb",
    "Suru verb", "Suru verb - included", "Suru verb - special class", "Kuru verb - special class",
    "Noun, used as a suffix", "Noun, used as a prefix", "Adverb taking the 'to' particle",
    "Pre-noun adjectival (rentaishi)", "Wikipedia definition", "Place", "Unclassified",
}
TAG_FIXED = {
    "Usually written using kana alone", "Colloquialism", "Archaism", "Obsolete term", "Slang", "Abbreviation",
    "Proverb", "Idiomatic expression", "Humble (kenjougo) language", "Honorific or respectful (sonkeigo) language",
    "Polite (teineigo) language", "Male term or language", "Female term or language",
    "Onomatopoeic or mimetic word", "Vulgar expression or word", "Familiar language",
    "Usually written using kanji alone",
}


def has_fixed_pos(label):
    return (label in POS_FIXED or label.startswith("Godan verb with '") or "I-adjective" in label
            or "Adjective (keiyoushi)" in label or "Na-adjective" in label or "keiyodoshi" in label
            or label.startswith("No-adjective"))


def texts_to_translate(entries):
    for e in entries:
        for s in e["senses"]:
            yield "; ".join(s["english_definitions"])
            yield from (p for p in s["parts_of_speech"] if not has_fixed_pos(p))
            yield from (x for x in s["tags"] if x not in TAG_FIXED)
            yield from s["info"]
            yield from (en for _, en in s["_examples"])


def main():
    missing = {x for pages in WORDS.values() for entries in pages for x in texts_to_translate(entries)
               if x and x not in UK}
    if missing:
        raise SystemExit("no Ukrainian for: %s" % sorted(missing))
    for keyword, pages in WORDS.items():
        folder = os.path.join(DATA, keyword)
        os.makedirs(folder, exist_ok=True)
        for number, entries in enumerate(pages, start=1):
            with open(os.path.join(folder, "api-%d.json" % number), "w", encoding="utf-8") as f:
                f.write(api_json(entries) + "\n")
            with open(os.path.join(folder, "search-%d.html" % number), "w", encoding="utf-8") as f:
                f.write(page_html(keyword, entries))
    with open(os.path.join(DATA, "translations.tsv"), "w", encoding="utf-8") as f:
        f.write("# English\tUkrainian (written by make_data.py)\n")
        for en, uk in UK.items():
            f.write("%s\t%s\n" % (en, uk))


if __name__ == "__main__":
    main()
