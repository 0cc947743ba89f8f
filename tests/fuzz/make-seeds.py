#!/usr/bin/env python3
"""Writes the fuzz target's seed corpus into tests/fuzz/corpus/<family>/.

Every seed starts with the two selector bytes of BatchFuzzer.cpp (family
'0'..'3', product letter 'a'..'v'), followed by the file's bytes. The seeds are
committed; run this again only to change them.
"""

import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

# Product letters: rows of the product table in chooser order.
PRODUCTS = [
    "TarvolinJolva", "TarvolinStalvorne", "TarvolinDunmaris", "TarvolinPellaroth",
    "TarvolinForvane", "GorthaneBassAmp", "PelunarZY7711", "PelunarZX7710",
    "PelunarZU7709", "PelunarZS7708", "PelunarZN7707", "PelunarZF7706",
    "PelunarZM7705", "PelunarZK7704", "PelunarZH7703", "PelunarZE7702",
    "PelunarZA7712", "PelunarZB7701", "QELTO-HB2", "QELTO-HB6", "QELTO-LN8",
    "Moldar2Maximizer",
]

FAMILIES = {"repatch": "0", "native": "1", "legacy-preset": "2", "legacy-bank": "3"}


def letter(product):
    return chr(ord("a") + PRODUCTS.index(product))


def seed(family, name, product, body):
    if isinstance(body, str):
        body = body.encode("utf-8")
    folder = os.path.join(CORPUS, family)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(FAMILIES[family].encode() + letter(product).encode() + body)


# --- Documents --------------------------------------------------------------

def repatch_id(product):
    return "com.velkor." + product.replace("-", "")


def values(pairs):
    return "".join('      <Value property="%s" type="%s">%s</Value>\n' % p for p in pairs)


def repatch(product, english, pairs):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<JukeboxPatch version="1.0">\n'
            "  <DeviceNameInEnglish>%s</DeviceNameInEnglish>\n"
            '  <Properties deviceProductID="%s" deviceVersion="1.0">\n'
            '    <Object name="custom_properties">\n%s'
            "    </Object>\n"
            "  </Properties>\n"
            "</JukeboxPatch>\n") % (english, repatch_id(product), values(pairs))


def native(product, name, pairs):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n\n'
            '<velkorPatch version="1.0">\n'
            "  <DeviceName>%s</DeviceName>\n"
            '  <Properties deviceProductID="com.velkor.%s" deviceVersion="1.0.0" presetVersion="1.0">\n%s'
            "  </Properties>\n"
            "</velkorPatch>\n") % (name, product, values(pairs).replace("      <", "    <"))


AMP = [("bypass", "boolean", "false"), ("inputVol", "number", "0.5"), ("gateOn", "boolean", "true"),
       ("ampGain", "number", "0.75"), ("stereoCabIrOn", "boolean", "false"), ("cabIrType", "boolean", "true"),
       ("micMixAB", "number", "0.25"), ("micRatio", "number", "0.3"), ("micAngle1", "number", "1"),
       ("micAxis1", "number", "0.5"), ("micType", "number", "2"), ("irPath", "text", "")]
CHORUS = [("onBypass", "boolean", "true"), ("chorusType", "number", " 2 "), ("rate", "number", "0.25"),
          ("depth", "number", "0.5"), ("mix", "number", "0.4"), ("stereoOn", "boolean", "1")]
DISTORTION = [("onBypass", "boolean", "false"), ("inputVol", "number", "0.5"), ("distortionType", "number", "1"),
              ("distortion", "number", "0.9"), ("tone", "number", "abc"), ("dryWet", "number", "1")]
EQ = [("onBypass", "boolean", "false"), ("lowGain", "number", "0.5"), ("midFreq", "number", "0.25"),
      ("highGain", "number", "0.75"), ("outputGain", "number", "&amp;&lt;\u00e9&gt;")]


def write_documents():
    seed("repatch", "pelunar-zs7708-chorus", "PelunarZS7708", repatch("PelunarZS7708", "Pelunar ZS7708 Chorus", CHORUS))
    seed("repatch", "pelunar-zy7711-file-level", "PelunarZY7711",
         repatch("PelunarZY7711", "Pelunar ZY7711 Distortion", DISTORTION))
    seed("repatch", "tarvolin-forvane-amp", "TarvolinForvane", repatch("TarvolinForvane", "Tarvolin Forvane Guitar Amp", AMP))
    seed("repatch", "tarvolin-jolva-amp", "TarvolinJolva", repatch("TarvolinJolva", "Tarvolin Jolva Guitar Amp", AMP))
    seed("repatch", "qelto-hb2-two-objects", "QELTO-HB2",
         repatch("QELTO-HB2", "QELTO-HB2 4-Band Equalizer", EQ).replace("</Object>\n", "</Object>\n    <Object/>\n"))
    seed("repatch", "moldar-wrong-product", "Moldar2Maximizer", repatch("GorthaneBassAmp", "Gorthane Bass Amp", AMP))

    seed("native", "pelunar-zn7707-flanger", "PelunarZN7707",
         native("PelunarZN7707", "Pelunar ZN7707", [("sync", "boolean", "true"), ("level", "number", "0.8"),
                                                   ("rate", "number", "abc"), ("delay", "number", "&amp;&lt;\u00e9&gt;")]))
    seed("native", "pelunar-zb7701-file-level", "PelunarZB7701", native("PelunarZB7701", "Pelunar ZB7701", DISTORTION))
    seed("native", "tarvolin-forvane-amp", "TarvolinForvane", native("TarvolinForvane", "Tarvolin Forvane", AMP))
    seed("native", "gorthane-bass-amp", "GorthaneBassAmp", native("GorthaneBassAmp", "Gorthane Bass Amp", AMP))
    seed("native", "qelto-ln8-comment-pi", "QELTO-LN8",
         '<?xml version="1.0"?><?style x?><!-- c --><velkorPatch><Properties a="b"><!-- c -->'
         '<Value property="outputGain" type="number">0.5<![CDATA[<x>]]></Value></Properties></velkorPatch>')
    seed("native", "tarvolin-stalvorne-native", "TarvolinStalvorne", native("TarvolinStalvorne", "Tarvolin Stalvorne", AMP))


# --- Hostile documents --------------------------------------------------------

EXTERNAL_ENTITY = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE JukeboxPatch [ <!ENTITY % p SYSTEM "{path}"> <!ENTITY x %p; > ]>
<JukeboxPatch version="1.0">
  <DeviceNameInEnglish>Pelunar ZS7708 Chorus</DeviceNameInEnglish>
  <Properties deviceProductID="com.velkor.PelunarZS7708" deviceVersion="1.0">
    <Object name="custom_properties">
      <Value property="onBypass" type="boolean">false</Value>
      <Value property="mix" type="number">&x;</Value>
    </Object>
  </Properties>
</JukeboxPatch>
"""

SMALL_HOSTILE = {
    "dtd-dev-zero": b'<!DOCTYPE a SYSTEM "/dev/zero"><a>&x;</a>',
    "pi-in-content": b"<a><?p?>x</a>",
    "invalid-utf8-lead-byte": b"<a>\xfe",
    "unknown-entity-cut-reference": b"<a>&<b>&#x;</a>",
    "cut-reference-at-end": b"<a>&#x",
}


def write_hostile():
    # Reads a file beside the input's folder (the target's sentinel) or anywhere.
    seed("repatch", "external-entity-hostname", "PelunarZS7708", EXTERNAL_ENTITY.format(path="/etc/hostname"))
    seed("repatch", "external-entity-sentinel", "PelunarZS7708",
         EXTERNAL_ENTITY.format(path="../outside/sentinel.txt"))

    # The small ones in every XML reader: repatch, native, legacy preset (tried as XML first).
    for family, product in (("repatch", "PelunarZS7708"), ("native", "PelunarZN7707"),
                            ("legacy-preset", "TarvolinJolva")):
        for name, body in SMALL_HOSTILE.items():
            seed(family, name, product, body)

    # Deep nesting: 30,000 levels kill a plain build, 5,000 one with sanitizers.
    seed("repatch", "deep-nesting-30000", "PelunarZS7708", "<JukeboxPatch>" + "<a>" * 30000)
    seed("native", "deep-nesting-5000", "PelunarZN7707", "<velkorPatch>" + "<a>" * 5000)
    seed("legacy-preset", "deep-nesting-5000", "TarvolinStalvorne", "<velkorPatch>" + "<a>" * 5000)

    # Many containers: each yields a whole parameter set, so the output grows
    # with them while the time and memory of converting must grow with the input.
    seed("repatch", "many-objects-8000", "PelunarZS7708",
         '<JukeboxPatch version="1.0"><DeviceNameInEnglish>x</DeviceNameInEnglish>'
         '<Properties deviceProductID="com.velkor.PelunarZS7708" deviceVersion="1.0">'
         + "<Object/>" * 8000 + "</Properties></JukeboxPatch>")
    seed("native", "many-properties-7000", "PelunarZS7708", "<velkorPatch>" + "<Properties/>" * 7000 + "</velkorPatch>")


# --- Documents not whole -------------------------------------------------------

def write_not_whole():
    # Cut short, as by a copy still running: inside an end tag, which alone
    # would read as the close of every element still open.
    chorus = repatch("PelunarZS7708", "Pelunar ZS7708 Chorus", CHORUS)
    seed("repatch", "cut-in-value-end-tag", "PelunarZS7708", chorus[:chorus.index("</Value>", 300) + 4])
    zn7707 = native("PelunarZN7707", "Pelunar ZN7707", DISTORTION)
    seed("native", "cut-in-root-end-tag", "PelunarZN7707", zn7707[:zn7707.rindex(">")])

    # A stray root close with values after it, which no reader gets to.
    seed("repatch", "stray-root-close", "PelunarZS7708",
         chorus.replace('      <Value property="depth"', '</Object></Properties></JukeboxPatch>\n      <Value property="depth"'))

    # A root that a value without quotes ends, after a comment: cut inside
    # that comment's opening, the text ends inside the tag.
    seed("repatch", "unquoted-root-value", "PelunarZS7708",
         '<?xml version="1.0"?>\n<JukeboxPatch version=<!-- "> -->1.0">\n  text </JukeboxPatch>\n')

    # Whole, with the bytes stored files may carry after the root.
    seed("native", "bytes-after-root", "PelunarZN7707",
         zn7707 + "<!-- <Value/> --> junk </x><?pi <b/>?><![CDATA[<c/>]]>\r\n\0<d/>")


# --- Documents damaged in one spot ----------------------------------------------

def write_damaged():
    # A hand edit or a partial overwrite: each loses values after it unless
    # the structure is checked. Refused by the reader; the differential target
    # damages the whole documents of the corpus the same ways.
    chorus = repatch("PelunarZS7708", "Pelunar ZS7708 Chorus", CHORUS)
    zn7707 = native("PelunarZN7707", "Pelunar ZN7707", DISTORTION)
    seed("repatch", "damaged-quote-lost", "PelunarZS7708", chorus.replace('type="number">0.25', 'type=number>0.25'))
    seed("repatch", "damaged-end-tag-doubled", "PelunarZS7708", chorus.replace("0.25</Value>", "0.25</Value></Value>"))
    seed("repatch", "damaged-stray-end-tag", "PelunarZS7708",
         chorus.replace('      <Value property="depth"', '</Object>      <Value property="depth"'))
    seed("repatch", "damaged-start-tag-lost", "PelunarZS7708", chorus.replace('    <Object name="custom_properties">\n', ""))
    seed("native", "damaged-end-tag-gt-lost", "PelunarZN7707", zn7707.replace("0.9</Value>", "0.9</Value", 1))
    seed("native", "damaged-less-than-lost", "PelunarZN7707", zn7707.replace('<Value property="tone"', 'Value property="tone"'))
    seed("native", "damaged-other-file-over", "PelunarZN7707",
         zn7707[:200] + chorus[200:264] + zn7707[264:])
    seed("native", "end-tags-renamed-balanced", "PelunarZN7707", zn7707.replace("</Value>", "</Valeu>"))

    # Damages that break another rule of XML, which a strict parser refuses:
    # a comment's close broken with another comment further on, a quote and a
    # blank swapped, the '<' of a CDATA section lost, a bit flipped into a
    # control character, another document with its declaration in the middle,
    # a gap after a '<' beside a changed value.
    seed("repatch", "damaged-comment-close", "PelunarZS7708",
         chorus.replace('      <Value property="depth"', '<!-- a --\n      <Value property="depth"')
               .replace("    </Object>", "<!-- b -->\n    </Object>"))
    seed("repatch", "damaged-quote-blank-swapped", "PelunarZS7708",
         chorus.replace('property="rate" type=', 'property="rate "type='))
    seed("repatch", "damaged-cdata-less-than-lost", "PelunarZS7708", chorus.replace(">0.25<", ">![CDATA[0.25]]><"))
    seed("repatch", "damaged-control-character", "PelunarZS7708", chorus.replace(">0.25<", ">0.\x125<"))
    seed("native", "damaged-document-inside", "PelunarZN7707",
         zn7707.replace('    <Value property="tone"', chorus + '    <Value property="tone"'))
    seed("native", "damaged-tag-gap-changed-value", "PelunarZN7707",
         zn7707.replace('<Value property="tone"', '< Value property="tone"').replace(">0.9<", ">0.8<"))


# --- Findings kept as seeds -----------------------------------------------------

def write_findings():
    # A comment left open inside a tag, the text ending in it.
    seed("repatch", "unterminated-comment-in-tag", "PelunarZS7708", b"<J<!--uke0j<a>&<b>&")


# --- What stored files hold that XML 1.0 forbids --------------------------------

def write_leniencies():
    jolva = native("TarvolinJolva", "Tarvolin Jolva", AMP)
    path = '<Text property="irPath" type="text">tab&#9;here&#1;&#31;</Text></Properties>'
    seed("native", "jolva-control-references", "TarvolinJolva", jolva.replace("</Properties>", path, 1))
    seed("native", "blank-lines-before-declaration", "GorthaneBassAmp",
         "\n\n" + native("GorthaneBassAmp", "Gorthane Bass Amp", AMP))
    seed("repatch", "bom-crlf-declaration", "PelunarZS7708",
         b"\xef\xbb\xbf\r\n" + repatch("PelunarZS7708", "Pelunar ZS7708 Chorus", CHORUS).encode())
    seed("repatch", "control-references-in-values", "PelunarZS7708",
         repatch("PelunarZS7708", "Pelunar ZS7708 Chorus", CHORUS).replace('name="custom_properties"',
                                                                            'name="a&#x1F;&#0002;\tb"', 1))
    # References to control characters wherever a document may hold them:
    # a comment, a CDATA section, a value, a text, after the root.
    gorthane = native("GorthaneBassAmp", "Gorthane Bass Amp", AMP)
    places = ('<!-- &#1; --><Text property="irPath" type="text" v="&#x2;">'
              '<![CDATA[&#3;]]>&#4;&#x1f;</Text></Properties>')
    seed("native", "control-references-everywhere", "GorthaneBassAmp",
         gorthane.replace("</Properties>", places, 1) + "&#5;<!-- &#6; -->")
    record2 = bytearray(jolva_record(2, b"Lead"))
    field = b"C:\\IRs\\cab\x1f.wav\x00"
    record2[182:182 + len(field)] = field
    seed("legacy-preset", "jolva-v2-control-in-path", "TarvolinJolva", bytes(record2))


# --- Legacy records -----------------------------------------------------------

def record(tag, version_word, name, name_size, floats, tail):
    """One program record: tag, zero, version word, name field, floats, unread tail."""
    data = tag.encode() + b"\0" + version_word
    data += name[:name_size].ljust(name_size, b"\0")
    data += b"".join(struct.pack("<f", x) for x in floats)
    return data + b"\0" * tail


def ramp(count, offset=0.0):
    return [((i * 7 + offset) % 16) / 16.0 for i in range(count)]


def jolva_record(version, name, tag="PZRJ1", swapped=False):
    word = bytes([0, version]) if swapped else bytes([version, 0])
    if version == 1:
        return record(tag, word, name, 24, ramp(37), 4)
    if version == 2:
        return record(tag, word, name, 24, ramp(37), 2 + 262)
    return record(tag, word, name, 24, ramp(43), 2 + 262)


def stalvorne_record(name, tag="PZRT1", swapped=False):
    word = bytes([0, 1]) if swapped else bytes([1, 0])
    return record(tag, word, name, 28, ramp(44), 264)


def bank(tag, version, make):
    names = [b"Clean", b"..", b"a/b", b"Lead\x01\x1f", b"\xe9t\xe9", b"", b"Clean", b"x" * 40]
    records = [make(names[i % len(names)] if i < len(names) else b"Prog %d" % i) for i in range(24)]
    return tag.encode() + b"\0" + bytes([version, 0]) + b"".join(records)


def write_legacy():
    seed("legacy-preset", "jolva-v1", "TarvolinJolva", jolva_record(1, b"Crunch"))
    seed("legacy-preset", "jolva-v2-swapped-version", "TarvolinJolva", jolva_record(2, b"Lead", swapped=True))
    seed("legacy-preset", "jolva-v3-trailing-bytes", "TarvolinJolva", jolva_record(3, b"Clean") + b"extra")
    seed("legacy-preset", "jolva-v3-cut-short", "TarvolinJolva", jolva_record(3, b"Clean")[:300])
    seed("legacy-preset", "jolva-bad-version", "TarvolinJolva", jolva_record(1, b"x")[:6] + bytes([4, 0]) + jolva_record(1, b"x")[8:])
    seed("legacy-preset", "stalvorne-v1", "TarvolinStalvorne", stalvorne_record(b"Drive"))
    seed("legacy-preset", "stalvorne-jolva-tag", "TarvolinStalvorne", stalvorne_record(b"Drive", tag="PZRJ1"))

    seed("legacy-bank", "jolva-v1", "TarvolinJolva", bank("BZRJ1", 1, lambda n: jolva_record(1, n)))
    seed("legacy-bank", "jolva-v3", "TarvolinJolva", bank("BZRJ1", 3, lambda n: jolva_record(3, n)))
    seed("legacy-bank", "stalvorne-v1", "TarvolinStalvorne", bank("BZRT1", 1, stalvorne_record))
    seed("legacy-bank", "stalvorne-cut-short", "TarvolinStalvorne", bank("BZRT1", 1, stalvorne_record)[:11000])
    seed("legacy-bank", "jolva-wrong-tag", "TarvolinJolva", bank("BZRT1", 1, lambda n: jolva_record(1, n)))


if __name__ == "__main__":
    shutil.rmtree(CORPUS, ignore_errors=True)
    write_documents()
    write_hostile()
    write_not_whole()
    write_damaged()
    write_findings()
    write_leniencies()
    write_legacy()
