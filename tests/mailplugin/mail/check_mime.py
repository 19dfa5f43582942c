# Checks a MIME message the plug-in wrote with Python's email package (policy=default).
# Input: one record a line, "<message hex> <expectations hex>", the expectations a JSON object:
#   structure    the tree of content types, e.g. "multipart/mixed(text/plain,application/pdf)"
#   text, html   the decoded bodies expected (lines joined by LF), or null for none
#   attachments  [{"name": ..., "sha256": ...}] of the attachment parts
#   headers      {name: text} of the top-level header fields, as decoded by the parser
# Prints one line per finding; no output means the message passed.
import hashlib
import json
import re
import sys
from email import policy
from email.parser import BytesParser

CODECS = {'UTF-8': 'utf-8', 'ISO-8859-1': 'latin-1', 'MACROMAN': 'mac_roman',
          'MACCENTEUROPE': 'mac_latin2', 'ISO-2022-JP': 'iso2022_jp', 'BIG5': 'big5',
          'GB2312': 'gb2312', 'KOI8-R': 'koi8_r', 'KS-C-5601-1987': 'euc_kr'}
# The only defects accepted: the undisclosed-recipients group and encoded words inside quoted
# parameters.
ACCEPTED = ('InvalidHeaderDefect', 'ObsoleteHeaderDefect')


def codec(label):
    label = (label or 'us-ascii').upper()
    if label.startswith('WINDOWS-'):
        return 'cp' + label[8:]
    if label.startswith('ISO-8859-'):
        return 'iso8859_' + label[9:]
    return CODECS.get(label, label)


def tree(part):
    if part.is_multipart():
        return part.get_content_type() + '(' + ','.join(tree(p) for p in part.iter_parts()) + ')'
    return part.get_content_type()


def unflow(text):
    # RFC 3676: a line ending in a blank (other than the signature separator) continues.
    out, current = [], ''
    for line in text.split('\n'):
        if line.startswith(' '):
            line = line[1:]
        if line.endswith(' ') and line != '-- ':
            current += line
        else:
            out.append(current + line)
            current = ''
    if current:
        out.append(current)
    return '\n'.join(out)


def decoded_text(part):
    data = part.get_payload(decode=True)
    text = data.decode(codec(part.get_param('charset')))
    text = text.replace('\r\n', '\n')
    if text.endswith('\n'):
        text = text[:-1]
    if (part.get_param('format') or '').lower() == 'flowed':
        text = unflow(text)
    return text


def check(raw, expected, say):
    for line in raw.split(b'\r\n'):
        if len(line) > 998:
            say('line of %d bytes' % len(line))
    if re.search(b'(?<!\r)\n|\r(?!\n)', raw):
        say('bare CR or LF')
    message = BytesParser(policy=policy.default).parsebytes(raw)
    for name, value in expected.get('headers', {}).items():
        if str(message.get(name)) != value:
            say('header %s %r expected %r' % (name, str(message.get(name)), value))
    if tree(message) != expected['structure']:
        say('structure ' + tree(message))
    texts, htmls, files, content_ids = [], [], [], set()
    for part in message.walk():
        for defect in part.defects:
            say('defect %s: %s' % (type(defect).__name__, defect))
        for name, value in part.items():
            for defect in getattr(value, 'defects', ()):
                if type(defect).__name__ not in ACCEPTED:
                    say('header defect in %s: %s %s' % (name, type(defect).__name__, defect))
        if part.is_multipart():
            boundary = part.get_boundary().encode()
            for child in part.walk():
                if not child.is_multipart() and boundary in child.get_payload(decode=False).encode('latin-1', 'replace'):
                    say('boundary inside a part')
            continue
        cte = part.get('Content-Transfer-Encoding', '7bit').lower()
        payload = part.get_payload(decode=False)
        if cte == '7bit' and any(ord(c) >= 0x80 for c in payload):
            say('8-bit byte in a 7bit part')
        if part.get('Content-ID'):
            content_ids.add(part.get('Content-ID').strip('<> '))
        if part.get_content_disposition() == 'inline' and part.get('Content-ID'):
            continue
        if part.get_content_disposition() == 'attachment':
            files.append({'name': part.get_filename(),
                          'sha256': hashlib.sha256(part.get_payload(decode=True)).hexdigest()})
        elif part.get_content_type() == 'text/plain':
            texts.append(decoded_text(part))
        elif part.get_content_type() == 'text/html':
            htmls.append(decoded_text(part))
    if expected.get('text') is not None and texts != [expected['text']]:
        say('text %r expected %r' % (texts, expected['text']))
    if expected.get('html') is not None and htmls != [expected['html']]:
        say('html %r expected %r' % (htmls, expected['html']))
    if 'attachments' in expected and files != expected['attachments']:
        say('attachments %r expected %r' % (files, expected['attachments']))
    for html in htmls:
        for cid in re.findall(r'cid:([^"\'> ]+)', html):
            if cid not in content_ids:
                say('cid %s has no part' % cid)


for number, record in enumerate(sys.stdin):
    raw, expected = (bytes.fromhex(x[1:]) for x in record.split())
    expected = json.loads(expected)
    check(raw, expected, lambda finding: print('%s: %s' % (expected.get('label', number), finding)))
