#!/usr/bin/env python3
"""Peer for the text-file writing tests: Python's codecs.

  write_codecs.py samples DIR   writes DIR/<codec>.txt, a UTF-8 text of several 506-unit slices
                                made of characters the codec can encode
  write_codecs.py check DIR     compares each DIR/<codec>.out with the codec's encoding of the
                                sample (after a byte-order mark for the Unicode forms) and exits
                                1 naming every difference
"""
import os
import subprocess
import sys

CODECS = ['utf_8', 'utf_16_le', 'mac_roman', 'mac_latin2', 'koi8_r', 'iso8859_2', 'iso8859_3',
          'iso8859_4', 'iso8859_5', 'iso8859_6', 'iso8859_9', 'iso8859_15', 'cp1250', 'cp1251',
          'cp1252', 'cp1253', 'cp1254', 'cp1255', 'cp1256', 'cp1257', 'big5', 'gb2312', 'euc_kr',
          'iso2022_jp']
MARKS = {'utf_8': b'\xef\xbb\xbf', 'utf_16_le': b'\xff\xfe'}
POOL = ('The quick brown fox 0123456789 äöüßéèçñøåÆ€ąęłńśźżčďěňřšťůžőűĂăŞşŢţĦħĜĝĈĉĀāĒēĪīŪū'
        'абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГ Ωαβγδεζηθ אבגדהו ابتثجح ğĞİı '
        '中文字體測試中文字体测试 한국어 日本語テキストかな')


# Big5 has vendor extensions (Cyrillic at C7xx) that Python encodes and the system's Windows code
# page 950 does not: the sample keeps to the characters both agree on.
SYSTEM_NAMES = {'big5': 'CP950'}


def sample(codec):
    allowed = ''.join(c for c in POOL if encodable(c, codec) and same_in_system(c, codec))
    text = ''
    while len(text.encode('utf-16-le')) // 2 < 1800:
        text += allowed + '\n'
    return text


def encodable(character, codec):
    try:
        character.encode(codec)
        return True
    except UnicodeEncodeError:
        return False


def same_in_system(character, codec):
    if codec not in SYSTEM_NAMES:
        return True
    converted = subprocess.run(['iconv', '-f', 'UTF-8', '-t', SYSTEM_NAMES[codec]],
                               input=character.encode('utf-8'), capture_output=True)
    return converted.returncode == 0 and converted.stdout == character.encode(codec)


def main():
    mode, folder = sys.argv[1], sys.argv[2]
    if mode == 'samples':
        for codec in CODECS:
            with open(os.path.join(folder, codec + '.txt'), 'w', encoding='utf-8',
                      newline='') as out:
                out.write(sample(codec))
        return 0
    failures = 0
    for codec in CODECS:
        with open(os.path.join(folder, codec + '.txt'), encoding='utf-8', newline='') as text:
            expected = MARKS.get(codec, b'') + text.read().encode(codec)
        with open(os.path.join(folder, codec + '.out'), 'rb') as written:
            actual = written.read()
        if actual != expected:
            at = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b),
                      min(len(actual), len(expected)))
            print(f'{codec}: differs at byte {at} (wrote {len(actual)}, expected {len(expected)})')
            failures += 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
